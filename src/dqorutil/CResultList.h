// The results of one incremental (type-ahead) search over several sources, presented as one sorted,
// de-duplicated view of at most 100 entries. The owner adds its sources and starts a search for every
// new text; the shared type-ahead workers preload each source once and search it, and the sources
// deliver their entries back into the list from the search thread. Every change is announced by
// sending the list's own event number on the event bus, with no payload; the view changes only when
// the owner calls Refresh.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CResultEntry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/RefPtr.h"
#include "dqorutil/TypeAheadSource.h"
#include "dqorutil/TypeAheadWorkers.h"

// A pointer array holding one reference on each entry.
class ResultEntryArray final : public TypedPtrArray<CResultEntry> {
public:
    explicit ResultEntryArray(uint32_t growBy) : TypedPtrArray<CResultEntry>(growBy) {}
    ~ResultEntryArray() override { Clear(); }

protected:
    void ReleaseElement(void* element, void**) override { static_cast<CResultEntry*>(element)->Release(); }
};

class CResultList final : public TypeAheadContext, public PreloadCompletion {
public:
    // A list with this number announces nothing.
    static constexpr uint32_t kSilent = 0xFFFFFFFFu;
    static constexpr uint32_t kMaxViewEntries = 100;
    // The back-off to shorter texts stops at this length.
    static constexpr uint32_t kShortestBackOffText = 2;
    static constexpr int32_t kNoStamp = -1;

    explicit CResultList(uint32_t eventId);
    ~CResultList() override;

    // Searches every source for text. wait: return only when all preloading and searching is done and
    // the view is rebuilt. keep: leave the search worker's current work alone (the back-off does so,
    // from inside a search).
    void StartSearch(const CWideString& text, bool wait, bool keep);
    // Stops all type-ahead work, deletes every source, drops all delivered entries, announces it.
    void CancelSearch();
    // Rebuilds the view from the delivered entries, unless stamp is the last one used or -1.
    void Refresh(int32_t stamp);
    // Queues the preload of all sources when preloading is needed.
    void StartPreload();

    int AddResult(CResultEntry* entry) override;
    void HoldNotifications(int hold) override;
    void OnSourceDone() override;
    void RequestSearch(TypeAheadSource* source) override;

    // The owner adds its sources, then asks for their preload.
    int AddSource(TypeAheadSource* source);
    void SetPreloadNeeded() { m_preloadNeeded.store(true, std::memory_order_release); }
    void SetScoreByMatch(bool on) { m_scoreByMatch = on; }

    // The view, as the last Refresh left it.
    const ResultEntryArray& Items() const { return m_items; }
    CDynArray<TypeAheadSource*>& Sources() { return m_sources; }
    uint32_t EventId() const { return m_eventId; }
    int32_t ViewStamp() const { return m_viewStamp; }
    // Entries delivered since the search began.
    uint32_t IncomingCount();
    // Sources whose search for the current text has not finished.
    int32_t PendingSources();
    CWideString SearchText();

private:
    // Delivered entries, in arrival order; the counting event counts deliveries.
    struct Incoming {
        ResultEntryArray entries{kIncomingGrowBy};
        CritSectionLock lock;
        CEventHandle deliveries{0, CEventHandle::kNoBound};
    };

    static constexpr uint32_t kItemsGrowBy = 8;
    static constexpr uint32_t kIncomingGrowBy = 32;
    static constexpr uint32_t kSourcesGrowBy = 8;

    void Announce();
    void ClearIncoming();
    bool OnlyPinnedDelivered();
    void CopyIncomingToItems();
    void SortForDuplicates();
    void RemoveDuplicates();
    void SortForView();
    void MergeEquivalents();

    ResultEntryArray m_items{kItemsGrowBy};
    Incoming m_incoming;
    CDynArray<TypeAheadSource*> m_sources{kSourcesGrowBy};
    int32_t m_pendingSources = 0;
    CWideString m_searchText;
    // Guards m_searchText, m_pendingSources and m_sources.
    CritSectionLock m_lock;
    const uint32_t m_eventId;
    int32_t m_viewStamp = kNoStamp;
    std::atomic<bool> m_searchActive{false};
    bool m_scoreByMatch = false;
    std::atomic<bool> m_preloadNeeded{false};
    std::atomic<bool> m_notifyPending{false};
    std::atomic<bool> m_notifyHeld{false};
};

// Starts the preload of its list once the last reference goes: the owner holds one while it adds
// sources, so preloading begins when it lets go.
class PreloadTrigger {
public:
    // A new trigger for list, held by holder (which lets go of the one it held).
    static PreloadTrigger* Create(RefPtr<PreloadTrigger>& holder, CResultList* list);

    virtual ~PreloadTrigger() = default;
    PreloadTrigger(const PreloadTrigger&) = delete;
    PreloadTrigger& operator=(const PreloadTrigger&) = delete;

    int AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int Release();

    explicit PreloadTrigger(CResultList* list) : m_list(list) {}

private:
    std::atomic<int32_t> m_refCount{0};
    CResultList* m_list;
};

// How an entry's text matches the search text, 0 (starts with it) to 6 (does not contain it).
int32_t MatchClassOf(const CWideString& entryText, const CWideString& searchText);
// The preload rank of a source kind and the result rank of an entry kind; lower comes first.
int32_t PreloadRankOf(int32_t kind);
int32_t ResultRankOf(int32_t kind);
