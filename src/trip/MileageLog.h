// The log of miles driven per day, country and state (toll roads, other roads, ferries) that the truck
// mileage screens show, kept in memory and in "miles.dat" in the LRSaveDir folder. The Trip module
// makes the one log at its start, hands it out through Trip_GetMileageLog and destroys it at its stop.
// Guidance feeds it (AddDistance) while a truck follows its route; the screens read it by month and
// state. Fed and read on the UI thread; no lock.
//
// miles.dat, little-endian, written whole: a byte (1 when the default record is one repeated byte), the
// growth step (32 bits, 8), an allocation byte (0), the record count N and the array's capacity (32
// bits each), the default record (36 zero bytes), then N records of 36 bytes (MileageRecord, in file
// order of its fields). No magic and no version.
//
// The file is the device's: a header that cannot be true (more records than room, a capacity beyond
// kMaxCapacity, fewer bytes than its records need) is refused whole, and a refused file is kept as it
// is until a new distance is driven. Saves go through a temporary file, at the stop and, while
// distances come in, at most once a minute (kSaveEveryMs) so that a crash loses at most that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/TimeHelpers.h"

// One day in one country and state. The distances are miles; a stored NaN or infinity counts as 0.
struct MileageRecord {
    uint16_t year = 0;
    uint16_t month = 0; // 1-12
    uint16_t day = 0;
    uint16_t country = 0; // jurisdiction code of the maneuver's country
    uint16_t state = 0;   // jurisdiction code of its state
    uint16_t reserved = 0;
    double toll = 0.0;
    double other = 0.0;
    double ferry = 0.0;
};

class MileageLog {
public:
    static constexpr uint32_t kNoRecord = 0x7FFFFFFF;
    static constexpr uint32_t kGrowBy = 8;
    static constexpr uint32_t kMaxCapacity = 1u << 20;
    static constexpr size_t kRecordBytes = 36;
    static constexpr size_t kHeaderBytes = 50; // the default record included
    static constexpr uint32_t kSaveEveryMs = 60000;
    static constexpr const char16_t* kFileName = u"miles.dat";
    static constexpr const char* kDirectoryKey = "LRSaveDir";
    // Results of LoadBytes.
    static constexpr int kRefused = -1;

    // Report date = the local time now; then Load.
    MileageLog();
    // Save, unless a refused file would be overwritten with nothing new.
    ~MileageLog();
    MileageLog(const MileageLog&) = delete;
    MileageLog& operator=(const MileageLog&) = delete;

    // The distance on the maneuver of the trip, in the maneuver's country and state on today's local
    // date: ferry miles on a ferry, else toll miles on a toll road, else other miles. Nothing for a
    // missing trip, directions or maneuver, or a distance that is not a finite number above 0.
    void AddDistance(double miles, int32_t tripId, int32_t maneuverIndex);
    // Added to the record of the same day and place, else appended.
    void AddRecord(const MileageRecord& record);
    // The file goes, and every record with it.
    void DeleteAll();
    int HasYear(uint32_t year) const;
    // Some record has the month in the report date's year.
    int HasMonth(uint32_t month) const;
    // The month selection: the records of the report year and month, rebuilt when needed.
    void SelectMonth();
    // After SelectMonth: the distinct states of the selection in order of first appearance.
    CDynArray<uint16_t>* ListStates(CDynArray<uint16_t>* out);
    // The selection's records of the report state, as the selection stands.
    CDynArray<MileageRecord>* RecordsOfState(CDynArray<MileageRecord>* out) const;
    // Their miles (kilometres with the flag), NaN distances left out.
    double StateTotal(bool kilometres) const;
    uint32_t FindRecord(const MileageRecord& record) const;
    // 1 when a record was read from miles.dat.
    int Load();
    void Save();
    // The records of a miles.dat image: 1 when one was read, 0 none, kRefused when the header cannot
    // be true (the log is then empty).
    int LoadBytes(const uint8_t* bytes, size_t size);

    uint32_t Count() const { return m_records.Count(); }
    uint32_t Capacity() const { return m_records.Capacity(); }
    const MileageRecord* Record(uint32_t index) const;
    uint32_t CurrentRecord() const { return m_current; }
    bool Changed() const { return m_changed != 0; }
    // The last load refused an existing file, and nothing was driven since.
    bool KeepsRefusedFile() const { return m_refused; }

    // Read and written by the screens.
    CalendarTime reportDate{};
    uint16_t reportState = 0;

private:
    static bool SamePlaceAndDay(const MileageRecord& a, const MileageRecord& b);
    void Clear();
    // Saves when something changed and the last save is a minute old.
    void SaveWhenDue();

    uint32_t m_current = kNoRecord;
    CDynArray<MileageRecord> m_records{kGrowBy};
    CDynArray<MileageRecord> m_month{kGrowBy};
    uint8_t m_changed = 0;
    bool m_refused = false;
    // Something was added since the last save.
    bool m_unsaved = false;
    uint32_t m_lastSaveMs = 0;
};
