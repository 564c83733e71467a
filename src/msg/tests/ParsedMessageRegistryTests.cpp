/*
 * Exercises the registry that hands out integer handles for parsed messages and, for some message
 * ids, owns a result object behind the handle. The tests take a handle from CreateParser, reach
 * the object through GetQueue, and check what bad handles, freed slots and several threads at once
 * lead to. One test needs no registry and covers the row and value copy helpers by themselves.
 */
#include "msg/ParsedMessageRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LiveMsg/MsgHeader.h"

namespace {

constexpr uint32_t kPing = 0xF1000104;

TEST(ParsedMessageRegistry, KindsAndHandlesWithoutObject) {
    ParsedMessageRegistry registry;
    // This id gets a handle but no object, so a null from GetQueue does not prove that the handle
    // is bad; IdOf still knows the id.
    const int32_t ping = registry.CreateParser(kPing);
    ASSERT_EQ(ping, 0);
    EXPECT_EQ(registry.GetQueue(ping), nullptr);
    EXPECT_EQ(registry.IdOf(ping), kPing);
    const int32_t nmea = registry.CreateParser(MSG_ID_Nmea);
    auto* n = dynamic_cast<NmeaResult*>(registry.GetQueue(nmea));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value1, 0);
    EXPECT_EQ(n->text.count, 0);
    auto* radius =
        dynamic_cast<TrafficRadiusResult*>(registry.GetQueue(registry.CreateParser(MSG_ID_TrafficRadius)));
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->header.id, MSG_ID_TrafficRadius);
    EXPECT_EQ(radius->header.source, -1);
    EXPECT_NE(dynamic_cast<TrackingNumbersRequestResult*>(
                  registry.GetQueue(registry.CreateParser(MSG_ID_TrackingNumbersRequest))),
              nullptr);
    auto* response = dynamic_cast<TrackingNumberResponseResult*>(
        registry.GetQueue(registry.CreateParser(MSG_ID_TrackingNumberResponse)));
    ASSERT_NE(response, nullptr);
    auto* states =
        dynamic_cast<RecordList*>(registry.GetQueue(registry.CreateParser(MSG_ID_FriendStatesResponse)));
    ASSERT_NE(states, nullptr);
    PlainRecord record;
    record.bytes[39] = 7;
    ASSERT_EQ(RecordList::AddCopy(states->rows, &record), 1u);
    EXPECT_EQ(states->rows.GetAt(0)->bytes[39], 7);
    // The list keeps a copy of its own, so the local record may go out of scope before the
    // registry does.
    EXPECT_NE(states->rows.GetAt(0), &record);
    // Rows go with their object when the registry does.
    response->rows.Append(HeapNew<TrackingNumberRow>());
    SetTextField(response->rows.GetAt(0)->texts[3], "1Z999");

    // Handles start at 0, so one equal to Count() is already out of range.
    for (int32_t bad : {-1, int32_t(registry.Count()), INT32_MIN, INT32_MAX})
        EXPECT_EQ(registry.GetQueue(bad), nullptr) << bad;
    registry.Delete(-1);
    registry.Delete(INT32_MAX);
}

TEST(ParsedMessageRegistry, FreedSlotsAreReusedOnlyWhenTheStorageIsFull) {
    struct Case {
        int32_t made;
        int32_t next;
    };
    // After ten handles the storage is full and freed slot 3 is handed out again. An eleventh has
    // made the storage grow, so there is room left, the next handle is 11 and slot 3 stays empty.
    for (Case c : {Case{10, 3}, Case{11, 11}}) {
        ParsedMessageRegistry registry;
        for (int32_t i = 0; i < c.made; ++i)
            ASSERT_EQ(registry.CreateParser(MSG_ID_Nmea), i);
        registry.Delete(3);
        EXPECT_EQ(registry.GetQueue(3), nullptr);
        registry.Delete(3); // changes nothing
        EXPECT_EQ(registry.CreateParser(kPing), c.next) << c.made;
        // Checks a handle that was not deleted: reusing slot 3 or appending slot 11 must not
        // disturb the objects of the others.
        EXPECT_NE(registry.GetQueue(c.made == 10 ? 4 : 10), nullptr);
    }
}

TEST(ParsedMessageRegistry, FriendRowCopySharesTexts) {
    FriendRow a;
    a.friendId = 1;
    a.expiryTime = 7;
    SetTextField(a.accountName, "ana");
    SetTextField(a.alias, "Ana B");
    FriendRow b;
    FriendRow::Copy(b, a);
    EXPECT_EQ(b.friendId, 1);
    EXPECT_EQ(b.expiryTime, 7);
    EXPECT_EQ(b.alias.count, a.alias.count);
    EXPECT_STREQ(b.accountName.text.GetNarrowText(), "ana");
    OwnedPtrArray<int32_t> values{4};
    int32_t v = 5;
    ASSERT_EQ(ValueList::AddCopy(values, &v), 1u);
    EXPECT_EQ(*values.GetAt(0), 5);
}

TEST(ParsedMessageRegistryConcurrent, FourThreadsCreateAndDelete) {
    ParsedMessageRegistry registry;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // At the same i, two of the four threads ask for the id with an object and two for
                // the id without one, so a slot mixed up between threads shows as a wrong id or a
                // missing object.
                const uint32_t id = (i + t) % 2 ? MSG_ID_Nmea : kPing;
                const int32_t h = registry.CreateParser(id);
                if (h < 0 || registry.IdOf(h) != id) ++mismatches;
                if (id == MSG_ID_Nmea) {
                    auto* n = static_cast<NmeaResult*>(registry.GetQueue(h));
                    if (n == nullptr)
                        ++mismatches;
                    else
                        n->value1 = t; // the handle's thread alone uses the object
                }
                // Each thread gives its handle back before it takes the next, so at most four of
                // the 2000 handles are live at once and slots can pass from one thread to another.
                registry.Delete(h);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
