// How a long operation reports progress and learns that it is cancelled. A handle holds one
// reference to a CProgress of the registry and, optionally, a callback that receives the same reports
// directly and answers the cancel question itself. Every report changes the progress under the
// registry lock and notifies its listeners there; the callback runs after the lock is released.
#pragma once

#include <cstdint>

#include "dqorutil/CProgressRegistry.h"

// Change codes of listeners and callbacks.
enum ProgressCode : int32_t {
    kProgressAdvanced = 0,
    kProgressRangeSet = 1,
    kProgressRangeReduced = 2,
    kProgressTitle = 3,
    kProgressDetail = 4,
    kProgressStepText = 5,
    kProgressAskCancelled = 6, // callback only: a non-zero answer means cancelled
    kProgressRangeIncreased = 7,
    kProgressPositionSet = 8,
    kProgressCancelled = 12,
};

class ProgressHandle {
public:
    // value (or 0), or a text for the text codes; text is null for the other codes.
    using Callback = int32_t (*)(int32_t code, int32_t value, const char16_t* text);

    ProgressHandle() = default;
    // Works on the registry's progress of that name; without a registry the handle holds none.
    explicit ProgressHandle(const char* name, Callback callback = nullptr, int32_t value = 0);
    ProgressHandle(const ProgressHandle& other) { Copy(&other); }
    ProgressHandle& operator=(const ProgressHandle& other) {
        Assign(other);
        return *this;
    }
    ~ProgressHandle();

    // Takes the source's callback and value and its own reference to the source's progress, or a new
    // anonymous progress when the source has none (or is null).
    void Copy(const ProgressHandle* source);
    // Takes the other's callback and value and shares its progress (or holds none).
    void Assign(const ProgressHandle& other);

    void SetRange(int32_t n);
    void AddRange(int32_t n);
    void SubRange(int32_t n);
    // Only within 0..range; the callback hears of it in every case.
    void SetPosition(int32_t n);
    void Advance(int32_t n);
    void SetTitle(const char16_t* text);
    void SetDetail(const char16_t* text);
    void SetStepText(const char16_t* text);
    void Cancel();

    int32_t GetPosition() const;
    int32_t GetPercent() const;
    // The callback's answer when there is a callback, else the progress's flag.
    bool IsCancelled() const;
    // Blocks while the progress is paused. true: go on; false: cancelled.
    bool WaitIfPaused() const;
    // At most every two seconds: the seconds left, from the rate since the measurement began.
    void UpdateEstimate();

    // Both expect the registry lock held (Notify) or take it (RefreshListeners).
    void Notify(int32_t code);
    void RefreshListeners();
    void AddListener(CProgressListener* listener);
    void RemoveListener(CProgressListener* listener);

    CProgress* GetProgress() const { return m_progress; }
    Callback GetCallback() const { return m_callback; }
    int32_t GetValue() const { return m_value; }

private:
    void Drop();
    void Share(CProgress* progress);
    // Applies change to the progress under the lock and notifies its listeners with code.
    template <class Change> void Update(int32_t code, Change change);
    int32_t Call(int32_t code, int32_t value, const char16_t* text) const;
    void SetText(int32_t code, CWideString CProgress::*field, const char16_t* text);

    Callback m_callback = nullptr;
    CProgress* m_progress = nullptr;
    int32_t m_value = 0;
};
