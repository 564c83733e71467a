#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeTypeAheadSource.h"
#include "dqorutil/CoalescingJobQueue.h"
#include "dqorutil/TypeAheadWorkers.h"

namespace {

// Sources are only compared by address here.
TypeAheadSource* const kA = reinterpret_cast<TypeAheadSource*>(0x1000);
TypeAheadSource* const kB = reinterpret_cast<TypeAheadSource*>(0x2000);

SearchJob* Job(TypeAheadSource* source, const char16_t* text) {
    return HeapNew<SearchJob>(SearchJob{source, fake::Wide(text), nullptr});
}

// The queue's jobs as "source:text", front first.
std::vector<std::string> Contents(CoalescingJobQueue<SearchJob>& queue) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < queue.Count(); ++i) {
        SearchJob* job = queue.GetAt(i);
        std::string text(job->text.GetNarrowText());
        out.push_back(std::string(job->source == kA ? "A" : "B") + ":" + text);
    }
    return out;
}

} // namespace

TEST(CoalescingJobQueueTest, NewestJobPerSourceWaitsWhereTheFirstWas) {
    struct Case {
        const char* name;
        bool allowDuplicates;
        bool replaceSameSource;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"coalescing", false, true, {"A:abc", "B:x"}},
        {"duplicates allowed", true, true, {"A:a", "B:x", "A:ab", "A:abc"}},
        {"older job kept", false, false, {"A:a", "B:x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoalescingJobQueue<SearchJob> queue;
        queue.allowDuplicates = c.allowDuplicates;
        queue.replaceSameSource = c.replaceSameSource;
        queue.Insert(Job(kA, u"a"));
        queue.Insert(Job(kB, u"x"));
        queue.Insert(Job(kA, u"ab"));
        queue.Insert(Job(kA, u"abc"));
        EXPECT_EQ(Contents(queue), c.expected);
    }
}

TEST(CoalescingJobQueueTest, DrainedEventFollowsTheQueue) {
    CoalescingJobQueue<SearchJob> queue;
    platform::KernelEvent drained(true, true);
    EXPECT_EQ(queue.Insert(Job(kA, u"a"), &drained), 1);
    EXPECT_FALSE(drained.IsSet()) << "a queued job clears it";
    queue.SetIfEmpty(drained);
    EXPECT_FALSE(drained.IsSet()) << "a job still waits";
    HeapDelete(queue.RemoveFirst());
    queue.SetIfEmpty(drained);
    EXPECT_TRUE(drained.IsSet());
    EXPECT_EQ(queue.RemoveFirst(), nullptr);
    EXPECT_EQ(queue.Insert(nullptr, &drained), 0);
    EXPECT_TRUE(drained.IsSet()) << "nothing was queued";
}
