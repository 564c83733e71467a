// The time-zone service of the device. This system has no zone database, so the service says it is
// not supported and every query answers empty; callers then treat time zones as unavailable.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

struct TimeZoneRecord {
    uint8_t index = 0;
    CWideString texts[3];
};

class CTimeZoneService {
public:
    static constexpr uint32_t kZoneListCount = 27;
    // The offsets a zone may have.
    static constexpr int32_t kMinOffsetMinutes = -1440;
    static constexpr int32_t kMaxOffsetMinutes = 1440;

    CTimeZoneService() = default;
    virtual ~CTimeZoneService() = default;
    CTimeZoneService(const CTimeZoneService&) = delete;
    CTimeZoneService& operator=(const CTimeZoneService&) = delete;

    virtual bool IsSupported() { return false; }
    virtual int32_t GetZoneText(int32_t, CWideString&) { return 0; }
    // The index of the current zone; 0 when there is none.
    virtual uint8_t GetSelectedZone() { return m_current ? m_current->index : 0; }
    virtual int32_t SetCurrentZone(TimeZoneRecord*) { return 0; }
    virtual int32_t SelectZone(int32_t) { return 0; }
    // The value of the setting Application\TimeZoneOverride, or 0.
    virtual int32_t SetOverride(int32_t) { return 0; }
    // The zone for an offset in minutes, the region directory and a zone name from the position lookup.
    virtual TimeZoneRecord* FindZone(int32_t, const CWideString&, const CWideString&) { return nullptr; }
    virtual int32_t GetZoneCount();
    virtual int32_t GetGroupCount();
    virtual void SetRegionCode(uint8_t code) { m_regionCode = code; }
    virtual void Refresh() {}
    virtual int32_t Load() { return 0; }

    uint8_t RegionCode() const { return m_regionCode; }

private:
    OwnedPtrArray<TimeZoneRecord> m_zoneLists[kZoneListCount];
    int32_t m_groupCount = 0;
    OwnedPtrArray<TimeZoneRecord> m_zones;
    TimeZoneRecord* m_current = nullptr;
    uint8_t m_regionCode = 0;
};
