// What a type-ahead source must offer the shared workers, and the listener through which it hands its
// results back. The sources themselves (address, city and place searches) belong to the subsystems
// that own the data; the workers only preload each one once and then search it for texts.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/ProgressHandle.h"

class CResultEntry;

// Handed to a source before every search.
class TypeAheadListener {
public:
    // 0 when the search is cancelled: the entry was not taken and is still the source's, which should
    // stop. Otherwise the list's answer. Entries arrive without a reference; a source that wants to
    // keep or free its entry brackets the call with AddRef and Release.
    virtual int Deliver(CResultEntry* entry) = 0;
    // Holds back (1) or lets out (0) the list's change notifications, e.g. around a burst of entries.
    virtual void Hold(int hold) = 0;

protected:
    ~TypeAheadListener() = default;
};

class TypeAheadSource {
public:
    TypeAheadSource() = default;
    TypeAheadSource(const TypeAheadSource&) = delete;
    TypeAheadSource& operator=(const TypeAheadSource&) = delete;

    // Deletes the source; a result list does so when its search is cancelled.
    virtual void Destroy() = 0;
    virtual ~TypeAheadSource() = default;
    // Runs once, on the preload thread, before the first search.
    virtual void Preload() = 0;
    // Runs on the search thread; reports entries through listener and stops early when Deliver answers
    // 0 or progress says cancelled.
    virtual void Search(const CWideString& text) = 0;

    bool IsPreloaded() const { return preloaded.load(std::memory_order_acquire); }

    // Set by the search worker before every search.
    TypeAheadListener* listener = nullptr;
    // Decides the preload order; its meaning belongs to the owning subsystem.
    int32_t kind = 0;
    // A copy of the worker's handle, made before Preload and before every Search: it shares the
    // worker's progress, so a cancel of the worker's work reaches the source between two of its steps.
    ProgressHandle progress;
    // Set by the preload worker once Preload has returned; a source is searched only after that.
    std::atomic<bool> preloaded{false};
    // A search job came for the source; taken by whichever runs the search, that job itself or the
    // search its list queues when the preload ends, so that the source is searched once, not twice.
    std::atomic<bool> searchWanted{false};
};
