#include "dqorutil/CTimeZoneService.h"

int32_t CTimeZoneService::GetZoneCount() {
    if (IsSupported()) Load();
    return int32_t(m_zones.Count());
}

int32_t CTimeZoneService::GetGroupCount() {
    if (IsSupported()) Load();
    return m_groupCount;
}
