#include "dqorutil/DownloadProgress.h"

#include <algorithm>

#include "dqorutil/TimeHelpers.h"

void OwnDownloadProgress::RestartMeasurement() {
    FileTime now{};
    FileTime_NowUtc(&now);
    m_measureStart = now.Value();
    m_measureBase = m_position;
}

void OwnDownloadProgress::Reset() {
    m_cancelled.store(false, std::memory_order_release);
    m_range = 1;
    m_position = 0;
    RestartMeasurement();
}

void OwnDownloadProgress::SetRange(int32_t range) {
    m_range = range;
    m_position = 0;
    m_cancelled.store(false, std::memory_order_release);
    RestartMeasurement();
}

void OwnDownloadProgress::SetPosition(int32_t position) {
    if (position < 0 || position > m_range) return;
    m_position = position;
    m_cancelled.store(false, std::memory_order_release);
    RestartMeasurement();
}

void OwnDownloadProgress::Advance(int32_t amount) {
    m_position = int32_t(std::max<int64_t>(std::min<int64_t>(int64_t(m_position) + amount, m_range), 0));
}

void OwnDownloadProgress::GetRateSample(int64_t* measureStart, int32_t* measureBase, int32_t* position) {
    *measureStart = m_measureStart;
    *measureBase = m_measureBase;
    *position = m_position;
}
