// The device's heading sensor. This system has none: the map's compass uses a heading only while the
// sensor is available and the heading is not kNoHeading, so it keeps to its other sources.
#pragma once

class CHeadingSensor {
public:
    static constexpr double kNoHeading = -1.0;

    CHeadingSensor() = default;
    virtual ~CHeadingSensor() = default;
    CHeadingSensor(const CHeadingSensor&) = delete;
    CHeadingSensor& operator=(const CHeadingSensor&) = delete;

    virtual bool IsAvailable() { return false; }
    virtual double GetHeading() { return kNoHeading; }
};
