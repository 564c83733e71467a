/*
 * Exercises the type-ahead search, in which result lists share a preload worker and a search
 * worker, using fake sources with scripted results. A list queues preloads and searches for its
 * sources; the sources deliver entries back to the list, and Refresh builds the sorted view from
 * them. Gates, events and waits for a drained queue fix the order between the threads, so the
 * checks do not depend on timing. The first tests drive the workers directly, the middle ones
 * search through a list, and the last ones mostly deliver entries by hand to check the view and
 * its notifications.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "FakeTypeAheadSource.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/TypeAheadWorkers.h"
#include "testsupport/UtilityModuleKeeper.h"

using fake::Result;
using fake::Source;
using fake::Std;
using fake::Wide;
using platform::kWaitObject0;
using platform::WaitForSingleObject;

namespace {

// Lists and EventCounter must use the same id, or the counter hears nothing.
constexpr uint32_t kListEvent = 91;
constexpr uint32_t kGenerousMs = fake::kGenerousMs;

class EventCounter : public CEventListener {
public:
    // Subscribes on construction, so events sent earlier are not counted; tests place the counter
    // after the steps they want left out. The destructor unsubscribes before the object goes away.
    explicit EventCounter(uint32_t id) : CEventListener(id, 0) { Subscribe(); }
    ~EventCounter() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        count.fetch_add(1);
        return 0;
    }
    // Atomic, so that an event raised on another thread can be counted while the test reads it.
    std::atomic<int> count{0};
};

// Records what the search worker reports, for tests of the workers alone.
class RecordingContext : public TypeAheadContext {
public:
    void OnSourceDone() override { done.fetch_add(1); }
    // Answers 1, which tells a source that its entry was accepted.
    int AddResult(CResultEntry*) override { return 1; }
    void HoldNotifications(int) override {}
    std::atomic<int> done{0};
};

// Copies the texts out, so the result stays usable after the next Refresh replaces the view.
std::vector<std::u16string> ViewTexts(const CResultList& list) {
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < list.Items().Count(); ++i)
        texts.push_back(Std(list.Items().GetAt(i)->text));
    return texts;
}

std::u16string KindText(int32_t kind) {
    std::string digits = std::to_string(kind);
    return std::u16string(digits.begin(), digits.end());
}

// The entry is handed over to the list and is not freed here. A failed ASSERT leaves this helper
// but not the test that called it.
void Deliver(CResultList& list, const Result& result) {
    ASSERT_EQ(list.AddResult(HeapNew<fake::Entry>(result)), 1);
}

// Owns the fake sources. Lists are locals of the test bodies or deleted there, so they are gone
// before TearDown frees the sources they point to.
class TypeAheadConcurrentTest : public testing::Test {
protected:
    // The sources' progress outlives the lists, whose workers give back their reference on the module:
    // the test keeps it up through the process-wide reference, as the program's modules do.
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        ASSERT_NE(GetEventBus(), nullptr);
    }
    void TearDown() override {
        for (Source* source : m_sources)
            HeapDelete(source);
    }

    // Deleted by the test unless handed to CancelSearch with disown.
    Source* MakeSource(int32_t kind, std::vector<Result> results, bool disown = false) {
        // A disowned source is not remembered here, because CancelSearch deletes it and TearDown
        // would delete it a second time.
        Source* source = HeapNew<Source>(kind, std::move(results));
        if (!disown) m_sources.push_back(source);
        return source;
    }

    Source* AddSource(CResultList& list, int32_t kind, std::vector<Result> results) {
        Source* source = MakeSource(kind, std::move(results));
        // The preload is only marked as needed here. It is queued later, by StartSearch or by the
        // last release of a PreloadTrigger, which leaves the test time to set gates and hooks on
        // the source.
        list.AddSource(source);
        list.SetPreloadNeeded();
        return source;
    }

private:
    std::vector<Source*> m_sources;
};

} // namespace

// ---- the workers on their own ----

TEST_F(TypeAheadConcurrentTest, QueuedTextsForOneSourceRunOneSearchOfTheLast) {
    // Without a list, the test holds the reference that keeps the workers alive and must give it
    // back at the end.
    TypeAheadWorkers::AddRef();
    TypeAheadSearchWorker* search = TypeAheadWorkers::Search();
    ASSERT_NE(search, nullptr);
    Source* source = MakeSource(0, {{u"Abc Road"}});
    // A search does nothing for a source that is not preloaded, so the flag is set by hand.
    source->preloaded = true;
    RecordingContext context;
    CDynArray<TypeAheadSource*> sources;
    sources.Append(source);
    // The worker has not been started, so all three texts are queued before any can run. A later
    // text for the same source takes the place of the earlier one, which leaves a single search
    // for "abc" and a single OnSourceDone.
    for (const char16_t* text : {u"a", u"ab", u"abc"})
        search->QueueSearchAll(sources, Wide(text), &context);
    search->Start();
    ASSERT_TRUE(search->WaitDrained());
    EXPECT_EQ(source->Searched(), std::vector<std::u16string>{u"abc"});
    EXPECT_EQ(context.done.load(), 1);
    TypeAheadWorkers::Release();
}

TEST_F(TypeAheadConcurrentTest, LastReleaseDeletesQueuedJobsWithoutRunningThem) {
    TypeAheadWorkers::AddRef();
    Source* first = MakeSource(0, {});
    Source* second = MakeSource(1, {});
    RecordingContext context;
    // Neither worker is started in this test, so the jobs are certain to be still waiting when the
    // last reference goes.
    ASSERT_EQ(TypeAheadWorkers::Preload()->QueuePreload(first, nullptr), 1);
    ASSERT_EQ(TypeAheadWorkers::Preload()->QueuePreload(second, nullptr), 1);
    // Marked as preloaded so that a search that did run would be recorded. Otherwise the empty
    // list at the end could also mean that the search skipped its source.
    second->preloaded = true;
    ASSERT_EQ(TypeAheadWorkers::Search()->InsertSearch(second, Wide(u"x"), &context), 1);
    TypeAheadWorkers::Release();
    EXPECT_EQ(TypeAheadWorkers::Preload(), nullptr);
    EXPECT_EQ(TypeAheadWorkers::Search(), nullptr);
    EXPECT_EQ(first->preloads.load() + second->preloads.load(), 0);
    EXPECT_TRUE(second->Searched().empty());
}

TEST_F(TypeAheadConcurrentTest, WorkersLiveFromTheFirstListToTheLast) {
    // Holds only if earlier tests in the process gave back all their references to the workers.
    EXPECT_EQ(TypeAheadWorkers::Preload(), nullptr);
    // Made on the heap so that the test decides when each list ends.
    CResultList* first = HeapNew<CResultList>(CResultList::kSilent);
    TypeAheadPreloadWorker* preload = TypeAheadWorkers::Preload();
    TypeAheadSearchWorker* search = TypeAheadWorkers::Search();
    ASSERT_NE(preload, nullptr);
    ASSERT_NE(search, nullptr);
    CResultList* second = HeapNew<CResultList>(CResultList::kSilent);
    HeapDelete(first);
    // The same pointers show that the workers were kept, not stopped and made again.
    EXPECT_EQ(TypeAheadWorkers::Preload(), preload);
    EXPECT_EQ(TypeAheadWorkers::Search(), search);
    HeapDelete(second);
    EXPECT_EQ(TypeAheadWorkers::Preload(), nullptr);
    EXPECT_EQ(TypeAheadWorkers::Search(), nullptr);
}

// ---- searching through a list ----

TEST_F(TypeAheadConcurrentTest, QuickTextsSearchEachSourceOnceWithTheLastAfterItsPreload) {
    CResultList list(kListEvent);
    // Both gates start closed and hold each preload until the test opens them. They are attached
    // before the first StartSearch, which is what queues the preloads.
    platform::KernelEvent firstGate(true, false), secondGate(true, false);
    // Kind 14 preloads before kind 0.
    Source* first = AddSource(list, 14, {{u"First A"}, {u"First B"}});
    Source* second = AddSource(list, 0, {{u"Second"}});
    first->preloadGate = &firstGate;
    second->preloadGate = &secondGate;

    // With false as the second argument StartSearch returns at once; with true, as in later tests,
    // it comes back when the search is over.
    for (const char16_t* text : {u"a", u"ab", u"abc"})
        list.StartSearch(Wide(text), false, false);
    // The searches queued so far find their sources not preloaded and do nothing.
    ASSERT_TRUE(TypeAheadWorkers::Search()->WaitDrained());
    EXPECT_TRUE(first->Searched().empty());
    EXPECT_TRUE(second->Searched().empty());

    // Opening one gate lets the first source finish its preload and be searched with the latest
    // text, while the second is still held back. The two entries counted below are therefore its
    // own.
    firstGate.Set();
    ASSERT_EQ(WaitForSingleObject(&first->searchDone, kGenerousMs), kWaitObject0);
    EXPECT_EQ(first->Searched(), std::vector<std::u16string>{u"abc"});
    EXPECT_TRUE(second->Searched().empty());
    EXPECT_EQ(list.IncomingCount(), 2u);

    secondGate.Set();
    ASSERT_EQ(WaitForSingleObject(&second->searchDone, kGenerousMs), kWaitObject0);
    // The preload queue is drained first because a finished preload leads to a search. Waiting in
    // the other order could find the search queue empty just before that search arrives.
    ASSERT_TRUE(TypeAheadWorkers::Preload()->WaitDrained());
    ASSERT_TRUE(TypeAheadWorkers::Search()->WaitDrained());
    EXPECT_EQ(second->Searched(), std::vector<std::u16string>{u"abc"});
    EXPECT_EQ(first->Searched().size(), 1u);
    EXPECT_EQ(list.PendingSources(), 0);
    // The view is built on request: the entries have arrived, but they show up only after Refresh
    // with a new stamp.
    list.Refresh(1);
    EXPECT_EQ(ViewTexts(list), (std::vector<std::u16string>{u"First A", u"First B", u"Second"}));
}

TEST_F(TypeAheadConcurrentTest, NewTextCancelsTheSearchInProgress) {
    CResultList list(kListEvent);
    Source* source = AddSource(list, 0, {{u"Alpha", 0, false, 0, 1}, {u"Beta", 0, false, 0, 2}});
    platform::KernelEvent inSearch(true, false);
    std::atomic<bool> firstSearch{true};
    // The hook runs on the search thread after an entry is delivered. Only the first entry of the
    // first search stops here; exchange clears the flag, so the search for "abd" passes through
    // and can finish.
    source->afterDelivery = [&](Source& s, size_t index) {
        if (index != 0 || !firstSearch.exchange(false)) return;
        inSearch.Set();
        s.WorkUntilCancelled();
    };

    list.StartSearch(Wide(u"abc"), false, false);
    // Waits until the old search is certainly inside the source, so the next text interrupts it
    // and doesn't merely replace a queued job.
    ASSERT_EQ(WaitForSingleObject(&inSearch, kGenerousMs), kWaitObject0);
    list.StartSearch(Wide(u"abd"), true, false);

    EXPECT_EQ(source->Searched(), (std::vector<std::u16string>{u"abc", u"abd"}));
    // In order: Alpha of "abc" accepted, its Beta refused, then both entries of "abd" accepted.
    EXPECT_EQ(source->Answers(), (std::vector<int>{1, 0, 1, 1})) << "Beta of the old search is refused";
    EXPECT_EQ(list.IncomingCount(), 2u) << "only the new search's entries";
    EXPECT_EQ(list.PendingSources(), 0);
    EXPECT_EQ(ViewTexts(list), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
}

TEST_F(TypeAheadConcurrentTest, CancelRefusesLateEntriesAndLeavesThePendingCount) {
    CResultList list(kListEvent);
    Source* source = AddSource(list, 0, {{u"One", 0, false, 0, 1}, {u"Two", 0, false, 0, 2}, {u"Three"}});
    // The cancel arrives while the source is between two entries.
    source->afterDelivery = [](Source&, size_t index) {
        // Cancels from within the delivery of the first entry, so "One" stays and the two after it
        // are answered with 0.
        if (index == 0) TypeAheadWorkers::Search()->Progress().Cancel();
    };
    // The waiting call returns although the pending count stays at 1, so it does not wait for that
    // count to reach zero.
    list.StartSearch(Wide(u"abcdefg"), true, false);
    EXPECT_EQ(source->Answers(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(list.IncomingCount(), 1u);
    EXPECT_EQ(list.PendingSources(), 1) << "a cancelled search does not count as done";
    EXPECT_EQ(source->Searched().size(), 1u) << "and does not back off";
}

TEST_F(TypeAheadConcurrentTest, OnlyPinnedResultsBackOffOneCharacterAtATime) {
    // Each search that brings nothing but pinned entries drops the last character, from seven down
    // to two, which makes six searches. One unpinned entry is enough to stop at the first.
    const std::vector<std::u16string> backedOff = {u"abcdefg", u"abcdef", u"abcde", u"abcd", u"abc", u"ab"};
    struct Case {
        const char* name;
        std::vector<Result> results;
        std::vector<std::u16string> searched;
    };
    const Case cases[] = {
        {"only pinned", {{u"Home", 0, true}}, backedOff},
        {"nothing", {}, backedOff},
        {"one unpinned", {{u"Home", 0, true}, {u"Abcdefg Street"}}, {u"abcdefg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CResultList list(kListEvent);
        Source* source = AddSource(list, 0, c.results);
        list.StartSearch(Wide(u"abcdefg"), true, false);
        EXPECT_EQ(source->Searched(), c.searched);
        // The text kept by the list follows the shortening, so it ends as "ab" in the first two
        // cases.
        EXPECT_EQ(Std(list.SearchText()), c.searched.back());
    }
}

TEST_F(TypeAheadConcurrentTest, CancelSearchDeletesSourcesAndDropsResults) {
    CResultList list(kListEvent);
    std::atomic<int> destroyed{0};
    for (int32_t kind : {0, 5}) {
        // Disowned, since CancelSearch deletes the sources of the list. The counter in each source
        // shows that both were destroyed.
        Source* source = MakeSource(kind, {{u"Result " + std::u16string(1, char16_t(u'0' + kind))}}, true);
        source->destroyed = &destroyed;
        list.AddSource(source);
    }
    list.SetPreloadNeeded();
    list.StartSearch(Wide(u"re"), true, false);
    ASSERT_EQ(list.IncomingCount(), 2u);
    // Subscribed after the search, so the one event counted comes from the cancel and not from the
    // deliveries.
    EventCounter events(kListEvent);
    list.CancelSearch();
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(list.Sources().Count(), 0u);
    EXPECT_EQ(list.IncomingCount(), 0u);
    EXPECT_EQ(events.count.load(), 1);
}

TEST_F(TypeAheadConcurrentTest, PreloadStartsWhenTheLastTriggerReferenceGoes) {
    CResultList list(CResultList::kSilent);
    Source* source = AddSource(list, 3, {});
    RefPtr<PreloadTrigger> holder;
    // Create leaves one reference in the holder. The AddRef and Release below go up to two and
    // back to one, which must not start the preload.
    PreloadTrigger* trigger = PreloadTrigger::Create(holder, &list);
    ASSERT_NE(trigger, nullptr);
    trigger->AddRef();
    trigger->Release();
    EXPECT_TRUE(TypeAheadWorkers::Preload()->DrainedEvent().IsSet()) << "one reference is left";
    // Drops the last reference, which queues the preload without any search; the trigger pointer
    // must not be used after this.
    holder.Release();
    ASSERT_TRUE(TypeAheadWorkers::Preload()->WaitDrained());
    EXPECT_EQ(source->preloads.load(), 1);
    EXPECT_TRUE(source->IsPreloaded());
}

TEST_F(TypeAheadConcurrentTest, SameSearchGivesTheSameViewEveryTime) {
    constexpr int kRuns = 100;
    std::vector<std::u16string> first;
    for (int run = 0; run < kRuns; ++run) {
        // A new list each time also starts new workers, as no other list is alive, so every run
        // repeats the whole path from preload to view.
        CResultList list(CResultList::kSilent);
        // Duplicates of equal score from both sources, numbered texts, ties and a mergeable pair.
        AddSource(list, 14,
                  {{u"12 Oak", 3, false, 0, 1},
                   {u"3 Oak", 3, false, 0, 2},
                   {u"Paris", 0, false, 11, 3},
                   {u"Elm", 1, false, 0, 4, u"from first"},
                   {u"Home", 0, true, 0, 5}});
        AddSource(list, 0,
                  {{u"Paris", 0, false, 2, 6},
                   {u"Elm", 1, false, 0, 4, u"from second"},
                   {u"Oak", 3, false, 0, 7},
                   {u"Oak", 3, false, 0, 8, u"other"}});
        list.StartSearch(Wide(u"o"), true, false);
        std::vector<std::u16string> view;
        for (uint32_t i = 0; i < list.Items().Count(); ++i) {
            const CResultEntry* entry = list.Items().GetAt(i);
            // The second text is included because the two Elm entries differ only there; it shows
            // whether the same duplicate survives each time.
            view.push_back(Std(entry->text) + u"|" + Std(entry->secondText) + u"|" + KindText(entry->Kind()));
        }
        if (run == 0) first = view;
        ASSERT_EQ(view, first) << "run " << run;
    }
    // Nine entries are delivered: one Elm is dropped as a duplicate and the two Paris entries
    // become one, which leaves seven.
    EXPECT_EQ(first.size(), 7u);
}

// ---- the view ----

TEST_F(TypeAheadConcurrentTest, ViewOrderPinnedRankScoreNumberText) {
    CResultList list(kListEvent);
    // Delivered out of order, so the view has to sort. The pinned entry comes first, then the rank
    // of the kind decides: kind 14 with score 0 beats kind 0 with score 9. Among the entries with
    // score 5, the one without a number leads and 3 comes before 12, although plain text order
    // would put "12" first.
    const Result delivered[] = {
        {u"12 Main St", 5, false, 0, 1}, {u"No record", 0, false, -1, 2}, {u"3 Main St", 5, false, 0, 3},
        {u"Unlisted", 0, false, 20, 4},  {u"Zed", 5, false, 0, 5},        {u"High score", 9, false, 0, 6},
        {u"Top kind", 0, false, 14, 7},  {u"Pinned", 0, true, 0, 8},
    };
    for (const Result& result : delivered)
        Deliver(list, result);
    list.Refresh(1);
    EXPECT_EQ(ViewTexts(list),
              (std::vector<std::u16string>{u"Pinned", u"Top kind", u"High score", u"Zed", u"3 Main St",
                                           u"12 Main St", u"No record", u"Unlisted"}));
}

TEST_F(TypeAheadConcurrentTest, ViewDropsDuplicatesAndMergesEquivalents) {
    CResultList list(kListEvent);
    // Elm has the same text and record twice, and the higher score wins. The two Oak entries have
    // different records and both stay. Paris with kinds 11 and 2 merges into kind 2, and Lyon with
    // 12 and 5 into kind 5, while Nice has no partner and keeps kind 11.
    const Result delivered[] = {
        {u"Elm", 1, false, 0, 1, u"low"}, {u"Elm", 7, false, 0, 1, u"high"}, {u"Oak", 0, false, 0, 1},
        {u"Oak", 0, false, 0, 2},         {u"Paris", 0, false, 11, 1},       {u"Paris", 0, false, 2, 2},
        {u"Lyon", 0, false, 12, 1},       {u"Lyon", 0, false, 5, 2},         {u"Nice", 0, false, 11, 1},
    };
    for (const Result& result : delivered)
        Deliver(list, result);
    list.Refresh(1);
    std::vector<std::u16string> view;
    for (uint32_t i = 0; i < list.Items().Count(); ++i) {
        const CResultEntry* entry = list.Items().GetAt(i);
        view.push_back(Std(entry->text) + u"/" + KindText(entry->Kind()) + Std(entry->secondText));
    }
    EXPECT_EQ(view, (std::vector<std::u16string>{u"Lyon/5", u"Nice/11", u"Paris/2", u"Elm/0high", u"Oak/0",
                                                 u"Oak/0"}));
}

TEST_F(TypeAheadConcurrentTest, ScoreByMatchOrdersByHowTheTextMatches) {
    CResultList list(kListEvent);
    list.SetScoreByMatch(true);
    // The list has no sources; the call just sets "ma" as the text that the entries are matched
    // against.
    list.StartSearch(Wide(u"ma"), true, false);
    for (const char16_t* text : {u"Gamma", u"Old-Map", u"M.A. Road", u"Main"})
        Deliver(list, {text});
    // Pinned entries lead even when their text does not match. After it come a match at the start,
    // one that skips the dots, one at a later word and one inside a word.
    Deliver(list, {u"Pinned zzz", 0, true});
    // Takes a stamp above the current one, because Refresh ignores a stamp that is not newer and
    // the search may already have moved it on.
    list.Refresh(list.ViewStamp() + 1);
    EXPECT_EQ(ViewTexts(list),
              (std::vector<std::u16string>{u"Pinned zzz", u"Main", u"M.A. Road", u"Old-Map", u"Gamma"}));
}

TEST_F(TypeAheadConcurrentTest, ViewIsCappedAndRebuiltOnlyForANewStamp) {
    CResultList list(kListEvent);
    constexpr int kDelivered = 150;
    for (int i = 0; i < kDelivered; ++i) {
        // Padded to three digits, so 42 becomes "042" and text order is the same as number order.
        char16_t digits[] = {char16_t(u'0' + i / 100), char16_t(u'0' + i / 10 % 10), char16_t(u'0' + i % 10),
                             0};
        Deliver(list, {u"Entry " + std::u16string(digits), 0, false, 0, i});
    }
    list.Refresh(1);
    ASSERT_EQ(list.Items().Count(), CResultList::kMaxViewEntries);
    EXPECT_EQ(Std(list.Items().GetAt(99)->text), u"Entry 099");

    // Sorts ahead of the other entries, so the first row tells whether the view was rebuilt.
    Deliver(list, {u"Aaa"});
    // Stamp 1 equals the one shown and -1 is older; neither may rebuild the view.
    for (int32_t stamp : {1, -1}) {
        list.Refresh(stamp);
        EXPECT_EQ(Std(list.Items().GetAt(0)->text), u"Entry 000") << "stamp " << stamp << " rebuilds nothing";
    }
    list.Refresh(2);
    EXPECT_EQ(Std(list.Items().GetAt(0)->text), u"Aaa");
    // The view was already full, so the new first entry pushes out the last one instead of making
    // the view longer.
    EXPECT_EQ(list.Items().Count(), CResultList::kMaxViewEntries);
}

TEST_F(TypeAheadConcurrentTest, HeldNotificationsAreAnnouncedOnce) {
    CResultList list(kListEvent);
    EventCounter events(kListEvent);
    // While held, deliveries only note that something is pending. Letting go sends one event for
    // the whole burst, or none if nothing arrived.
    list.HoldNotifications(1);
    for (int i = 0; i < 20; ++i)
        Deliver(list, {u"Burst", 0, false, 0, i});
    EXPECT_EQ(events.count.load(), 0);
    list.HoldNotifications(0);
    EXPECT_EQ(events.count.load(), 1);
    list.HoldNotifications(0);
    EXPECT_EQ(events.count.load(), 1) << "nothing was pending";
    Deliver(list, {u"Single"});
    EXPECT_EQ(events.count.load(), 2);

    // A silent list takes the entry but sends no event, so the count stays at 2.
    CResultList silent(CResultList::kSilent);
    Deliver(silent, {u"Unheard"});
    EXPECT_EQ(events.count.load(), 2);
}
