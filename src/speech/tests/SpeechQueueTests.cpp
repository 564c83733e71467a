/*
 * Tests the message queue by itself, with posting and taking on one thread. Post answers the index
 * at which a message was placed, or kDropped, and Take hands messages back from the head, the
 * lowest class first. Message allocates on the program's heap, the queue owns what is posted, and
 * whoever takes a message frees it with HeapDelete. Each Post also leaves a signal, so there can
 * be more signals than messages.
 */
#include "speech/SpeechQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dqorutil/CHeap.h"

namespace {

struct Posted {
    int32_t msgClass;
    const char16_t* text;
    int32_t param1;
};

SpeechMsg* Message(const Posted& p) {
    SpeechMsg* m = HeapNew<SpeechMsg>();
    m->utterance.msgClass = p.msgClass;
    m->utterance.text.Assign(p.text);
    m->utterance.param1 = p.param1;
    return m;
}

// What the queue holds, head first: each message as its class and text.
std::vector<std::u16string> Drain(SpeechQueue& queue) {
    std::vector<std::u16string> order;
    // Count ends the loop and a null from Take does not, so a signal without a message cannot cut
    // the list short.
    while (queue.Count() > 0) {
        SpeechMsg* m = queue.Take(0);
        if (m == nullptr) continue;
        // The class is written as two digits, so 2 becomes "02" and 16 becomes "16"; this holds up
        // to class 99.
        order.push_back(std::u16string(1, char16_t(u'0' + m->utterance.msgClass / 10)) +
                        char16_t(u'0' + m->utterance.msgClass % 10) + m->utterance.text.GetBuffer());
        HeapDelete(m);
    }
    return order;
}

TEST(SpeechQueue, MessagesQueueByClassAndDuplicatesTakeTheirPlace) {
    struct Case {
        const char* what;
        std::vector<Posted> posts;
        std::vector<int32_t> indexes;
        std::vector<std::u16string> order;
    };
    // An index is the place at the moment of posting and later posts may shift it. In the first
    // case a goes to 0, b goes before it at 0, c goes behind both at 2, and d goes before all at
    // 0. In the second, y takes over x's place at 0 and the list stays two long.
    const Case cases[] = {
        {"classes in urgency order, first in first out within one",
         {{16, u"a", 1}, {2, u"b", -1}, {16, u"c", 2}, {1, u"d", -1}},
         {0, 0, 2, 0},
         {u"01d", u"02b", u"16a", u"16c"}},
        {"a second instruction replaces the first in its place",
         {{2, u"x", -1}, {5, u"p", -1}, {2, u"y", -1}},
         {0, 1, 0},
         {u"02y", u"05p"}},
        {"voice samples are never duplicates", {{3, u"s", -1}, {3, u"s", -1}}, {0, 1}, {u"03s", u"03s"}},
        {"class 16 without text: the same param1 is a duplicate",
         {{16, u"", 7}, {16, u"", 8}, {16, u"", 7}},
         {0, 1, 0},
         {u"16", u"16"}},
        {"class 16 with text: the same text is a duplicate, whatever param1",
         {{16, u"Rerouting", 1}, {16, u"rerouting", 1}, {16, u"Rerouting", 2}},
         {0, 1, 0},
         {u"16Rerouting", u"16rerouting"}},
        {"the quit request goes before everything",
         {{16, u"t", -1}, {2, u"i", -1}, {0, u"", -1}},
         {0, 0, 0},
         {u"00", u"02i", u"16t"}},
    };
    for (const Case& c : cases) {
        SpeechQueue queue;
        std::vector<int32_t> indexes;
        for (const Posted& p : c.posts)
            indexes.push_back(queue.Post(Message(p)));
        EXPECT_EQ(indexes, c.indexes) << c.what;
        EXPECT_EQ(Drain(queue), c.order) << c.what;
    }
}

TEST(SpeechQueue, WithoutReplacingADuplicateIsDroppedOrKeptAsTheFlagsSay) {
    SpeechQueue dropping;
    dropping.replaceDuplicates = false;
    EXPECT_EQ(dropping.Post(Message({2, u"x", -1})), 0);
    // The first message stays as it was and the second never enters the queue.
    EXPECT_EQ(dropping.Post(Message({2, u"y", -1})), SpeechQueue::kDropped);
    EXPECT_EQ(Drain(dropping), std::vector<std::u16string>{u"02x"});

    SpeechQueue keeping;
    keeping.allowDuplicates = true;
    keeping.replaceDuplicates = false;
    keeping.Post(Message({2, u"x", -1}));
    // Kept as a second message of the same class, it goes behind the first, at 1.
    EXPECT_EQ(keeping.Post(Message({2, u"y", -1})), 1);
    EXPECT_EQ(Drain(keeping), (std::vector<std::u16string>{u"02x", u"02y"}));
}

// A replaced or dropped message still signals: the taker finds the list short and must not wait for
// a message that is not there, nor take one twice.
TEST(SpeechQueue, SignalsForReplacedMessagesFindAnEmptyList) {
    SpeechQueue queue;
    queue.Post(Message({2, u"x", -1}));
    queue.Post(Message({2, u"y", -1}));
    // Two posts left two signals but one message, the y. This Take uses the first signal and gets
    // it, the next uses the second and finds nothing, and the third finds no signal.
    SpeechMsg* first = queue.Take(0);
    ASSERT_NE(first, nullptr);
    HeapDelete(first);
    EXPECT_EQ(queue.Take(0), nullptr);
    EXPECT_EQ(queue.Take(0), nullptr) << "no signal left";
    // Adds a signal to an empty list, which must again give null.
    queue.ClearAndSignal();
    EXPECT_EQ(queue.Take(0), nullptr);
}

} // namespace
