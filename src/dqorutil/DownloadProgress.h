// What a download reports to its progress and asks of it: the range and position of the bar, the detail
// text, the rate measurement behind the speed text, and whether the user paused or cancelled. The
// owner's progress handle stands behind it; a download without one keeps its own, so that cancelling
// it still works.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CWideString.h"

class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;

    // A new range puts the position back to 0 and restarts the rate measurement.
    virtual void SetRange(int32_t range) = 0;
    // Also restarts the rate measurement.
    virtual void SetPosition(int32_t position) = 0;
    virtual void Advance(int32_t amount) = 0;
    virtual void UpdateEstimate() = 0;
    virtual void SetDetail(const CWideString& text) = 0;
    // Blocks while paused; false once cancelled.
    virtual bool WaitIfPaused() = 0;
    virtual bool IsCancelled() = 0;
    virtual void Cancel() = 0;
    // When the rate measurement started (100 ns units of the system time), the position then, and the
    // position now.
    virtual void GetRateSample(int64_t* measureStart, int32_t* measureBase, int32_t* position) = 0;
};

// The progress a download keeps when its owner gives none: nobody watches it, but it can be cancelled
// from another thread and measures its rate.
class OwnDownloadProgress final : public DownloadProgress {
public:
    // As new, for the next download.
    void Reset();
    void SetRange(int32_t range) override;
    void SetPosition(int32_t position) override;
    void Advance(int32_t amount) override;
    void UpdateEstimate() override {}
    void SetDetail(const CWideString&) override {}
    bool WaitIfPaused() override { return !IsCancelled(); }
    bool IsCancelled() override { return m_cancelled.load(std::memory_order_acquire); }
    void Cancel() override { m_cancelled.store(true, std::memory_order_release); }
    void GetRateSample(int64_t* measureStart, int32_t* measureBase, int32_t* position) override;

private:
    void RestartMeasurement();

    std::atomic<bool> m_cancelled{false};
    int32_t m_range = 1;
    int32_t m_position = 0;
    int32_t m_measureBase = 0;
    int64_t m_measureStart = 0;
};
