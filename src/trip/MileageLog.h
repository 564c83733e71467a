// The log of miles driven per day, country and state (toll roads, other roads, ferries) that the truck
// mileage screens show, kept in memory and in "miles.dat". The Trip module makes the one log at its
// start, hands it out through Trip_GetMileageLog and destroys it at its stop. Fed and read on the UI
// thread; no lock.
#pragma once

class MileageLog {
public:
    MileageLog() = default;
    MileageLog(const MileageLog&) = delete;
    MileageLog& operator=(const MileageLog&) = delete;
};
