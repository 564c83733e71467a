#include "dqorutil/CResultList.h"

#include <cstring>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"

namespace {

// Rank of a kind that neither table lists, and of an entry without a match record.
constexpr int32_t kUnlistedRank = 1000;

struct KindRanks {
    int32_t kind;
    int32_t preloadRank;
    int32_t resultRank;
};

constexpr KindRanks kKindRanks[] = {
    {0, 5, 11},    {1, 13, 9},    {2, 9, 9},     {3, 14, 9},     {4, 12, 10}, {5, 7, 6},
    {6, 100, 100}, {7, 100, 100}, {8, 100, 100}, {9, 11, 7},     {10, 6, 7},  {11, 4, 5},
    {12, 3, 4},    {13, 2, 2},    {14, 1, 1},    {15, 100, 100}, {16, 15, 3},
};

// Kinds that stand for the same place as a better-ranked entry of the same text further down:
// that entry takes the place of the first.
constexpr int32_t kMergesWithStreetKind = 11;
constexpr int32_t kMergesWithCityKind = 12;
constexpr int32_t kCityKind = 5;
constexpr int32_t kStreetKinds[] = {1, 2, 3};

// What may stand in front of a match for it to count as the start of a word.
constexpr char16_t kWordSeparators[] = u" -.";

const KindRanks* RanksOf(int32_t kind) {
    for (const KindRanks& ranks : kKindRanks)
        if (ranks.kind == kind) return &ranks;
    return nullptr;
}

bool IsStreetKind(int32_t kind) {
    for (int32_t street : kStreetKinds)
        if (street == kind) return true;
    return false;
}

// Letters and digits as the searches count them: ASCII letters and digits, and beyond ASCII every
// character outside the punctuation, symbol and space blocks.
bool IsLetterOrDigit(char16_t c) {
    if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    struct Range {
        char16_t first, last;
    };
    static constexpr Range kNotLetters[] = {
        {0x0080, 0x00A9}, {0x00AB, 0x00B4}, {0x00B6, 0x00B9}, {0x00BB, 0x00BF}, {0x00D7, 0x00D7},
        {0x00F7, 0x00F7}, {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2190, 0x2BFF}, {0x3000, 0x303F},
        {0xFE30, 0xFE4F}, {0xFF00, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65},
    };
    for (const Range& range : kNotLetters)
        if (c >= range.first && c <= range.last) return false;
    return true;
}

CWideString LettersAndDigits(const CWideString& text) {
    CWideString filtered;
    const char16_t* p = text.GetBuffer();
    for (uint32_t i = 0; i < text.GetLength(); ++i)
        if (IsLetterOrDigit(p[i])) filtered.Append(p + i, 1);
    return filtered;
}

// Where the letter or digit that stands at position n of LettersAndDigits(text) stands in text itself.
int32_t PositionInText(const CWideString& text, int32_t n) {
    const char16_t* p = text.GetBuffer();
    for (uint32_t i = 0; i < text.GetLength(); ++i)
        if (IsLetterOrDigit(p[i]) && n-- == 0) return int32_t(i);
    return -1;
}

bool FollowsWordSeparator(const CWideString& text, int32_t index) {
    if (index <= 0) return false;
    char16_t before = text.GetBuffer()[index - 1];
    for (char16_t separator : kWordSeparators)
        if (separator != 0 && before == separator) return true;
    return false;
}

// The number the text starts with, in base 10 (after white space and a sign); 0 when there is none.
int32_t LeadingNumber(const CWideString& text) {
    const char16_t* p = text.GetBuffer();
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r'))
        ++p;
    bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+') ++p;
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        if (value < kLimit) value = value * 10 + (*p - u'0');
    if (negative) return value >= kLimit ? INT32_MIN : int32_t(-value);
    return value >= kLimit ? INT32_MAX : int32_t(value);
}

int CompareInts(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Same text, then the entries' own order, then the higher score: duplicates end up side by side
// with the best one first. The second text decides between equally good duplicates, so which one
// stays does not depend on which source happened to deliver first.
int DuplicateOrder(const CResultEntry* a, const CResultEntry* b) {
    if (int c = a->text.Compare(b->text)) return c;
    if (int c = a->IsSameAs(*b)) return c;
    if (int c = CompareInts(b->score, a->score)) return c;
    return a->secondText.Compare(b->secondText);
}

int ResultOrder(const CResultEntry* a, const CResultEntry* b) {
    if (a->pinned != b->pinned) return a->pinned ? -1 : 1;
    if (int c = CompareInts(ResultRankOf(a->Kind()), ResultRankOf(b->Kind()))) return c;
    if (int c = CompareInts(b->score, a->score)) return c;
    if (int c = CompareInts(LeadingNumber(a->text), LeadingNumber(b->text))) return c;
    return a->text.Compare(b->text);
}

int MatchOrder(const CResultEntry* a, const CResultEntry* b) {
    if (a->pinned != b->pinned) return a->pinned ? -1 : 1;
    if (int c = CompareInts(a->matchClass, b->matchClass)) return c;
    return ResultOrder(a, b);
}

using EntryOrder = int (*)(const CResultEntry*, const CResultEntry*);

// A stable merge sort over the array's slots: equal entries keep their order, so a view never
// depends on more than the order the entries came in, and an entry class whose IsSameAs is not a
// consistent order cannot make it read outside the array. Without memory for the merge buffer it
// falls back to insertion.
void SortArray(ResultEntryArray& array, EntryOrder order) {
    uint32_t n = array.Count();
    if (n < 2) return;
    void** items = array.Items().Data();
    auto before = [order](void* a, void* b) {
        return order(static_cast<const CResultEntry*>(a), static_cast<const CResultEntry*>(b)) < 0;
    };
    auto** buffer = static_cast<void**>(CHeap::Alloc(size_t(n) * sizeof(void*)));
    if (buffer == nullptr) {
        for (uint32_t i = 1; i < n; ++i) {
            void* moving = items[i];
            uint32_t j = i;
            for (; j > 0 && before(moving, items[j - 1]); --j)
                items[j] = items[j - 1];
            items[j] = moving;
        }
        return;
    }
    void** from = items;
    void** to = buffer;
    for (uint32_t width = 1; width < n; width *= 2) {
        for (uint32_t left = 0; left < n; left += 2 * width) {
            uint32_t mid = left + width < n ? left + width : n;
            uint32_t right = left + 2 * width < n ? left + 2 * width : n;
            uint32_t i = left, j = mid, k = left;
            while (i < mid && j < right)
                to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        void** swap = from;
        from = to;
        to = swap;
    }
    if (from != items) std::memcpy(static_cast<void*>(items), from, size_t(n) * sizeof(void*));
    ProgramFree(buffer);
}

// Drops the last character of text, both halves of a surrogate pair.
void DropLastCharacter(CWideString& text) {
    int32_t length = int32_t(text.GetLength());
    const char16_t* p = text.GetBuffer();
    bool pair = length >= 2 && p[length - 1] >= 0xDC00 && p[length - 1] <= 0xDFFF &&
                p[length - 2] >= 0xD800 && p[length - 2] <= 0xDBFF;
    text.SetLength(length - (pair ? 2 : 1));
}

} // namespace

int32_t PreloadRankOf(int32_t kind) {
    const KindRanks* ranks = RanksOf(kind);
    return ranks ? ranks->preloadRank : kUnlistedRank;
}

int32_t ResultRankOf(int32_t kind) {
    const KindRanks* ranks = RanksOf(kind);
    return ranks ? ranks->resultRank : kUnlistedRank;
}

int32_t MatchClassOf(const CWideString& entryText, const CWideString& searchText) {
    const char16_t* search = searchText.GetBuffer();
    CWideString entryAlnum = LettersAndDigits(entryText);
    CWideString searchAlnum = LettersAndDigits(searchText);
    int32_t at = entryText.Find(search, 0, true);
    int32_t alnumAt = entryAlnum.Find(searchAlnum.GetBuffer(), 0, true);
    if (at == 0) return 0;
    if (alnumAt == 0) return 1;
    if (FollowsWordSeparator(entryText, at)) return 2;
    // The copy without punctuation has lost the separators: the one in front of the match is looked
    // for in the text itself.
    if (alnumAt > 0 && FollowsWordSeparator(entryText, PositionInText(entryText, alnumAt))) return 3;
    if (at > 0) return 4;
    if (alnumAt > 0) return 5;
    return CResultEntry::kNoMatch;
}

// ---- CResultList ----

CResultList::CResultList(uint32_t eventId) : m_eventId(eventId) {
    TypeAheadWorkers::AddRef();
}

CResultList::~CResultList() {
    // Preload jobs of this list go first: one that finished now would queue a search for this list.
    if (TypeAheadPreloadWorker* preload = TypeAheadWorkers::Preload()) preload->Forget(this);
    if (TypeAheadSearchWorker* search = TypeAheadWorkers::Search()) search->StopSearchWork();
    TypeAheadWorkers::Release();
}

int CResultList::AddSource(TypeAheadSource* source) {
    if (source == nullptr) return 0;
    CLockGuard guard(m_lock);
    return m_sources.Append(source) != CDynArray<TypeAheadSource*>::kFailed;
}

void CResultList::StartSearch(const CWideString& text, bool wait, bool keep) {
    TypeAheadSearchWorker* search = TypeAheadWorkers::Search();
    TypeAheadPreloadWorker* preload = TypeAheadWorkers::Preload();
    if (!keep && search) search->StopSearchWork();
    // A back-off runs inside a search pass, and starting the preload worker from there could wait on
    // a preload pass that waits for this search pass; the sources were queued for preload before.
    if (!keep) StartPreload();
    ClearIncoming();
    Announce();
    m_notifyPending.store(false, std::memory_order_release);
    {
        // The text and the jobs change together, so that a preload finishing meanwhile queues its
        // search for the same text the others get.
        CLockGuard guard(m_lock);
        m_searchText = text;
        m_pendingSources = int32_t(m_sources.Count());
        m_searchActive.store(true, std::memory_order_release);
        if (search) search->QueueSearchAll(m_sources, text, this);
    }
    if (!keep && search) {
        search->ClearCancel();
        search->Start();
    }
    if (!wait) return;
    if (preload) preload->WaitDrained();
    if (search) search->WaitDrained();
    Refresh(int32_t(uint32_t(m_viewStamp) + 1));
}

void CResultList::StartPreload() {
    if (!m_preloadNeeded.exchange(false, std::memory_order_acq_rel)) return;
    TypeAheadPreloadWorker* preload = TypeAheadWorkers::Preload();
    if (preload == nullptr) return;
    {
        CLockGuard guard(m_lock);
        // Few sources, sorted stably so that sources of one kind keep the owner's order.
        TypeAheadSource** sources = m_sources.Data();
        for (uint32_t i = 1; i < m_sources.Count(); ++i) {
            TypeAheadSource* moving = sources[i];
            int32_t rank = PreloadRankOf(moving->kind);
            uint32_t j = i;
            for (; j > 0 && rank < PreloadRankOf(sources[j - 1]->kind); --j)
                sources[j] = sources[j - 1];
            sources[j] = moving;
        }
        for (uint32_t i = 0; i < m_sources.Count(); ++i)
            preload->QueuePreload(sources[i], this);
    }
    preload->ClearCancel();
    preload->Start();
}

void CResultList::CancelSearch() {
    if (TypeAheadPreloadWorker* preload = TypeAheadWorkers::Preload()) preload->Cancel();
    if (TypeAheadSearchWorker* search = TypeAheadWorkers::Search()) search->StopSearchWork();
    CDynArray<TypeAheadSource*> doomed{kSourcesGrowBy};
    {
        CLockGuard guard(m_lock);
        doomed.Append(m_sources.Data(), m_sources.Count());
        m_sources.SetCount(0);
    }
    for (uint32_t i = 0; i < doomed.Count(); ++i)
        doomed.AtOrDefault(i)->Destroy();
    ClearIncoming();
    Announce();
    m_notifyPending.store(false, std::memory_order_release);
}

void CResultList::RequestSearch(TypeAheadSource* source) {
    TypeAheadSearchWorker* search = TypeAheadWorkers::Search();
    if (search == nullptr || search->Progress().IsCancelled()) return;
    if (!m_searchActive.load(std::memory_order_acquire)) return;
    // Only a source whose search job came before it was ready needs the search queued again.
    if (!source->searchWanted.exchange(false)) return;
    {
        CLockGuard guard(m_lock);
        search->InsertSearch(source, m_searchText, this);
    }
    search->StartUnlessCancelled();
}

int CResultList::AddResult(CResultEntry* entry) {
    if (entry == nullptr) return 0;
    bool added;
    {
        CLockGuard guard(m_incoming.lock);
        added = m_incoming.entries.Append(entry) != CPtrArray::kFailed;
        if (added) entry->AddRef();
    }
    if (!added) return 0;
    m_incoming.deliveries.Release(1);
    m_notifyPending.store(true, std::memory_order_release);
    if (!m_notifyHeld.load(std::memory_order_acquire) && m_notifyPending.exchange(false)) Announce();
    return 1;
}

void CResultList::HoldNotifications(int hold) {
    m_notifyHeld.store(hold != 0, std::memory_order_release);
    if (!hold && m_notifyPending.exchange(false)) Announce();
}

void CResultList::OnSourceDone() {
    TypeAheadSearchWorker* search = TypeAheadWorkers::Search();
    if (search == nullptr || search->Progress().IsCancelled()) return;
    CWideString text;
    bool lastSource;
    {
        CLockGuard guard(m_lock);
        text = m_searchText;
        lastSource = --m_pendingSources == 0;
    }
    if (!lastSource || !OnlyPinnedDelivered() || text.GetLength() <= kShortestBackOffText) return;
    // Nothing but pinned entries: search again with one character less.
    DropLastCharacter(text);
    StartSearch(text, false, true);
}

bool CResultList::OnlyPinnedDelivered() {
    CLockGuard guard(m_incoming.lock);
    for (uint32_t i = 0; i < m_incoming.entries.Count(); ++i) {
        CResultEntry* entry = m_incoming.entries.GetAt(i);
        if (entry && !entry->pinned) return false;
    }
    return true;
}

void CResultList::Refresh(int32_t stamp) {
    if (stamp == m_viewStamp || stamp == kNoStamp) return;
    m_items.Clear();
    CopyIncomingToItems();
    SortArray(m_items, DuplicateOrder);
    RemoveDuplicates();
    if (m_scoreByMatch) {
        CWideString text = SearchText();
        for (uint32_t i = 0; i < m_items.Count(); ++i)
            m_items.GetAt(i)->matchClass = MatchClassOf(m_items.GetAt(i)->text, text);
        SortArray(m_items, MatchOrder);
    } else {
        SortArray(m_items, ResultOrder);
    }
    MergeEquivalents();
    if (m_items.Count() > kMaxViewEntries) m_items.ClearFrom(kMaxViewEntries);
    m_viewStamp = stamp;
}

void CResultList::CopyIncomingToItems() {
    CLockGuard guard(m_incoming.lock);
    for (uint32_t i = 0; i < m_incoming.entries.Count(); ++i) {
        CResultEntry* entry = m_incoming.entries.GetAt(i);
        if (entry == nullptr || m_items.Append(entry) == CPtrArray::kFailed) continue;
        entry->AddRef();
    }
}

void CResultList::RemoveDuplicates() {
    for (uint32_t i = m_items.Count(); i-- > 1;) {
        CResultEntry* earlier = m_items.GetAt(i - 1);
        CResultEntry* later = m_items.GetAt(i);
        if (earlier->text.Equals(later->text) && earlier->IsSameAs(*later) == 0) m_items.RemoveAt(i);
    }
}

void CResultList::MergeEquivalents() {
    for (uint32_t i = 0; i < m_items.Count(); ++i) {
        CResultEntry* first = m_items.GetAt(i);
        int32_t kind = first->Kind();
        if (kind != kMergesWithStreetKind && kind != kMergesWithCityKind) continue;
        for (uint32_t j = i + 1; j < m_items.Count(); ++j) {
            CResultEntry* candidate = m_items.GetAt(j);
            int32_t other = candidate->Kind();
            bool equivalent = kind == kMergesWithStreetKind ? IsStreetKind(other) : other == kCityKind;
            if (!equivalent || !candidate->text.Equals(first->text)) continue;
            // Taken out without giving up its reference, which its new place keeps.
            void** slots = m_items.Items().Data();
            std::memmove(static_cast<void*>(slots + j), slots + j + 1,
                         size_t(m_items.Count() - j - 1) * sizeof(void*));
            m_items.Items().SetCount(m_items.Count() - 1);
            m_items.SetAt(i, candidate);
            break;
        }
    }
}

void CResultList::ClearIncoming() {
    CLockGuard guard(m_incoming.lock);
    m_incoming.entries.Clear();
}

void CResultList::Announce() {
    if (m_eventId == kSilent) return;
    if (CEventBus* bus = GetEventBus()) bus->Send(m_eventId, nullptr);
}

uint32_t CResultList::IncomingCount() {
    CLockGuard guard(m_incoming.lock);
    return m_incoming.entries.Count();
}

int32_t CResultList::PendingSources() {
    CLockGuard guard(m_lock);
    return m_pendingSources;
}

CWideString CResultList::SearchText() {
    CLockGuard guard(m_lock);
    return m_searchText;
}

// ---- PreloadTrigger ----

PreloadTrigger* PreloadTrigger::Create(RefPtr<PreloadTrigger>& holder, CResultList* list) {
    PreloadTrigger* trigger = HeapNew<PreloadTrigger>(list);
    if (trigger == nullptr) return nullptr;
    trigger->AddRef();
    holder = RefPtr<PreloadTrigger>(trigger);
    return trigger;
}

int PreloadTrigger::Release() {
    int count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count > 0) return count;
    if (m_list) m_list->StartPreload();
    HeapDelete(this);
    return count;
}
