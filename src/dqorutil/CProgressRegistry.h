// The shared state behind progress handles. A CProgress is named: a screen and the worker it watches
// use one name and so see one range, position, texts and cancel flag. The one registry (created by the
// utility module, GetProgressRegistry) owns them all and its single lock guards every field of every
// CProgress, so a progress bar and a worker never need a lock of their own.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "platform/kernel/WaitObjects.h"

class CProgressRegistry;

// Watches one CProgress. Both calls run with the registry lock held: they must not wait for another
// thread that needs it.
class CProgressListener {
public:
    virtual ~CProgressListener() = default;
    virtual void OnProgress(int32_t code, int32_t value) = 0;
    virtual void OnRefresh() = 0;
};

class CProgress {
public:
    // Names compare on this many characters; the stored name has room for one more byte.
    static constexpr uint32_t kNameChars = 31;
    static constexpr uint32_t kNameBytes = 32;
    static constexpr uint32_t kListenersGrowBy = 8;

    CProgress(CProgressRegistry* owner, const char* name, uint32_t creationId);
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // Every accessor below expects the registry lock held.
    const char* Name() const { return m_name; }
    uint32_t CreationId() const { return m_creationId; }
    int32_t Range() const { return m_range; }
    int32_t Position() const { return m_position; }
    bool Cancelled() const { return m_cancelled != 0; }
    uint32_t RemainingSeconds() const { return m_remainingSeconds; }
    // Where the rate measurement began: the time (100 ns units since 1601) and the position then.
    int64_t MeasureStart() const { return m_measureStart; }
    int32_t MeasureBase() const { return m_measureBase; }
    const CWideString& Title() const { return m_title; }
    const CWideString& Detail() const { return m_detail; }
    const CWideString& StepText() const { return m_stepText; }
    int32_t RefCount() const { return m_refCount; }
    // Listeners are appended here (by the progress bar) and removed through the handle.
    CDynArray<CProgressListener*>& Listeners() { return m_listeners; }
    CProgressRegistry* Owner() const { return m_owner; }
    // Lets work start again on a progress that was cancelled, without touching its range or position.
    void ClearCancelled() { m_cancelled = 0; }

    // Set while the work may go on. The user interface resets it to hold a worker in WaitIfPaused
    // while it asks whether to cancel, then cancels or sets it again. Needs no lock.
    platform::KernelEvent& ResumeEvent() { return m_resumeEvent; }

private:
    friend class CProgressRegistry;
    friend class ProgressHandle;

    // The rate measurement starts over from the present position.
    void RestartMeasurement(int64_t now);

    CProgressRegistry* const m_owner;
    char m_name[kNameBytes] = {};
    CDynArray<CProgressListener*> m_listeners{kListenersGrowBy};
    int32_t m_range = 1;
    CWideString m_title;
    CWideString m_detail;
    CWideString m_stepText;
    int64_t m_lastSampleTime = 0; // 100 ns units since 1601
    int64_t m_measureStart = 0;
    int32_t m_measureBase = 0;
    uint32_t m_remainingSeconds = 0;
    uint8_t m_cancelled = 0;
    int32_t m_position = 0;
    int32_t m_refCount = 0;
    const uint32_t m_creationId;
    platform::KernelEvent m_resumeEvent{true, true};
};

class CProgressRegistry : public CritSectionLock {
public:
    static constexpr uint32_t kProgressGrowBy = 8;

    // The present time in 100 ns units since 1601; replaceable so that estimates can be tested.
    using TimeSource = int64_t (*)();

    CProgressRegistry() = default;
    // Progress objects still held are destroyed with the registry: handles must not outlive it.
    ~CProgressRegistry() override;

    // The progress of that name (first kNameChars characters) with one more reference, made when there
    // is none. Null when it cannot be allocated.
    CProgress* Acquire(const char* name);
    // A new progress named "FakeEvent #" and its id, with one reference; null when out of memory.
    CProgress* CreateAnonymous();
    // The progress with that creation id, with one more reference, or null.
    CProgress* FindById(uint32_t id);
    // Drops the caller's reference and nulls its pointer; the last reference destroys the progress. A
    // pointer this registry does not hold is left alone.
    void Release(CProgress*& progress);

    uint32_t Count();

    static int64_t Now();
    static void SetTimeSource(TimeSource source);

private:
    // Both expect the lock held.
    CProgress* Find(const char* name);
    CProgress* Create(const char* name, uint32_t id);

    CDynArray<CProgress*> m_progress{kProgressGrowBy};
    uint32_t m_nextId = 0;
};
