/*
 * Checks that AvoidFavorStore keeps roads in groups, with avoid, favour and detour flags on grid
 * links, and that lookups, listings and removals agree about them. A test makes its groups first,
 * because a link for an unknown group is refused, then adds links and reads back flags, entries
 * and counts. Neighbour links come from a callback given to SetConnectedLinks, which here computes
 * them from the link number. Snapshots are compared with the live store, in the end while a second
 * thread changes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "trip/AvoidFavorStore.h"
#include "testsupport/PassCount.h"

namespace {

constexpr uint32_t kGrid = 0x00001234;

// Two links connected to every link: the next two link numbers of the grid.
uint32_t NextTwo(uint32_t gridId, uint16_t link, LinkRef* out, uint32_t capacity, uint32_t) {
    // Stops at capacity, so link 10 gives 11 and 12, or just 11 when there is room for one. Link
    // numbers have 16 bits and wrap after 65535.
    uint32_t n = 0;
    for (uint16_t k = 1; k <= 2 && n < capacity; ++k)
        out[n++] = LinkRef{int32_t(gridId), uint16_t(link + k), 1, 0, 0};
    return n;
}

// The callback has no context parameter, so its count lives at namespace scope and a test must
// zero it before use.
uint32_t Visits;
uint32_t CountingNeighbours(uint32_t gridId, uint16_t link, LinkRef* out, uint32_t capacity, uint32_t bound) {
    ++Visits;
    return NextTwo(gridId, link, out, capacity, bound);
}

} // namespace

TEST(AvoidFavorStoreTest, AnEmptyStoreAndUnknownGroups) {
    AvoidFavorStore store;
    // The 7 here and the 9 for the total differ from the expected answers, so the test sees that
    // both outputs are written even when nothing is found.
    int32_t group = 7;
    EXPECT_EQ(store.GetLinkFlags(kGrid, 3, 0x1F, &group), 0u);
    EXPECT_EQ(group, -1);
    uint32_t total = 9;
    EXPECT_EQ(store.ListGridLinks(kGrid, 0x1F, nullptr, 0, &total), 0u);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(store.AddLink(4, 0, kGrid, 3, 3, kAvoidFlag, false), -1);
    EXPECT_EQ(store.EntryCount(), 0u) << "nothing is stored for a group that does not exist";
    EXPECT_EQ(store.RemoveLink(4, kGrid, 3), 0);
    EXPECT_EQ(store.FindLink(kGrid, 3, nullptr), -1);
}

TEST(AvoidFavorStoreTest, GroupIdsStartAtZeroAndAreNeverReused) {
    AvoidFavorStore store;
    const std::string longName(70, 'x');
    EXPECT_EQ(store.NewGroup(longName.c_str()), 0);
    EXPECT_EQ(store.NewGroup("Detour"), 1);
    AvoidGroup g{};
    ASSERT_TRUE(store.GroupAt(0, &g));
    EXPECT_EQ(std::string(g.name), std::string(63, 'x'));
    EXPECT_EQ(g.enabled, 1);
    store.RemoveGroup(0);
    EXPECT_EQ(store.NewGroup("Traffic"), 2) << "numbering by the groups held would give 1 twice";
    // The index is a position and not the id: with group 0 gone, group 1 has moved to position 0.
    EXPECT_EQ(store.FindGroupIndex(1), 0);
    EXPECT_EQ(store.FindGroupIndex(0), -1);
}

TEST(AvoidFavorStoreTest, AddingRoadsWithTheirConnectedLinks) {
    AvoidFavorStore store;
    store.SetConnectedLinks(CountingNeighbours);
    const int32_t g = store.NewGroup("Mouse");
    Visits = 0;
    EXPECT_EQ(store.AddLink(g, 0, kGrid, 10, 3, kAvoidFlag, true), 0) << "the group's first road";
    EXPECT_EQ(Visits, 1u);
    EXPECT_EQ(store.EntryCount(), 3u) << "the link and its two neighbours";
    EXPECT_EQ(store.AddLink(g, 0, kGrid, 20, 3, kAvoidFlag, false), 1) << "a second road";
    AvoidEntry first{}, last{};
    ASSERT_TRUE(store.EntryAt(0, &first));
    ASSERT_TRUE(store.EntryAt(3, &last));
    EXPECT_EQ(first.roadId, 1);
    EXPECT_EQ(last.roadId, 2) << "consecutive road ids";

    // Link 11 came in as a neighbour of 10. The answer 0 is the same as for a first road, so the
    // entry count is what shows that nothing was added.
    EXPECT_EQ(store.AddLink(g, 0, kGrid, 11, 3, kFavourFlag, true), 0) << "already held: flags only";
    EXPECT_EQ(Visits, 1u) << "no connected link is visited";
    EXPECT_EQ(store.EntryCount(), 4u);
    EXPECT_EQ(store.GetLinkFlags(kGrid, 11, 0x1F), kFavourFlag);

    // Sorted by grid id, link, group, road.
    for (uint32_t i = 1; i < store.EntryCount(); ++i) {
        AvoidEntry a{}, b{};
        store.EntryAt(i - 1, &a);
        store.EntryAt(i, &b);
        EXPECT_TRUE(a.gridId < b.gridId || (a.gridId == b.gridId && a.link <= b.link)) << i;
    }
}

TEST(AvoidFavorStoreTest, OnlyTheLowestGroupsFirstRoadCounts) {
    AvoidFavorStore store;
    for (int i = 0; i < 6; ++i)
        store.NewGroup("g");
    // Group 5 is stored before group 3, so the result below cannot come from insertion order.
    store.AddLink(5, 0, kGrid, 8, 3, kFavourFlag, false);
    store.AddLink(3, 0, kGrid, 8, 3, kAvoidFlag, false);
    int32_t group = -1;
    EXPECT_EQ(store.GetLinkFlags(kGrid, 8, 0x1F, &group), kAvoidFlag);
    EXPECT_EQ(group, 3);
    // The group is chosen first and the mask applied after: group 3 wins link 8, its avoid flag is
    // masked out, and 0 remains.
    EXPECT_EQ(store.GetLinkFlags(kGrid, 8, kFavourFlag), 0u) << "group 5's favour is not looked at";

    AvoidFavorSnapshot snapshot;
    ASSERT_TRUE(store.Snapshot(&snapshot));
    store.RemoveGroup(3);
    EXPECT_EQ(store.GetLinkFlags(kGrid, 8, 0x1F, &group), kFavourFlag);
    EXPECT_EQ(group, 5);
    EXPECT_EQ(snapshot.GetLinkFlags(kGrid, 8, 0x1F, &group), kAvoidFlag) << "the snapshot keeps its moment";
    EXPECT_EQ(group, 3);
}

TEST(AvoidFavorStoreTest, RemoveLinkTakesItsWholeRoadButNotADetour) {
    AvoidFavorStore store;
    store.SetConnectedLinks(NextTwo);
    const int32_t mouse = store.NewGroup("Mouse");
    const int32_t detour = store.NewGroup("Detour");
    store.AddLink(mouse, 0, kGrid, 10, 3, kAvoidFlag, true);   // 10, 11, 12
    store.AddLink(mouse, 0, kGrid, 40, 3, kAvoidFlag, false);  // another road
    store.AddLink(detour, 0, kGrid, 50, 16, kDetourFlag, true); // 50, 51, 52

    // Link 12 was only a neighbour, yet naming it removes all three entries of its road.
    EXPECT_EQ(store.RemoveLink(mouse, kGrid, 12), 1);
    for (uint16_t l : {10, 11, 12})
        EXPECT_EQ(store.GetLinkFlags(kGrid, l, 0x1F), 0u) << l;
    EXPECT_EQ(store.GetLinkFlags(kGrid, 40, 0x1F), kAvoidFlag);
    EXPECT_EQ(store.RemoveLink(detour, kGrid, 51), 0) << "a detour is not removed this way";
    EXPECT_EQ(store.GetLinkFlags(kGrid, 51, 0x1F), kDetourFlag);

    AvoidGridLink out[8];
    uint32_t total = 0;
    // A null buffer of size 0 receives nothing but still gets the total: link 40 plus detour links
    // 50, 51 and 52.
    EXPECT_EQ(store.ListGridLinks(kGrid, 0x1F, nullptr, 0, &total), 0u);
    EXPECT_EQ(total, 4u);
    ASSERT_EQ(store.ListGridLinks(kGrid, kDetourFlag, out, 8, &total), 3u);
    EXPECT_EQ(out[0].link, 50);
    EXPECT_EQ(out[2].flags, kDetourFlag);

    store.RemoveGroup(detour);
    EXPECT_EQ(store.EntryCount(), 1u);
}

TEST(AvoidFavorStoreTest, ConcurrentTrafficAndCostingSnapshots) {
    // Traffic replaces its group again and again while a route calculation takes snapshots and reads
    // them without the lock; every snapshot shows either no traffic group or a whole one.
    AvoidFavorStore store;
    store.SetConnectedLinks(NextTwo);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    testsupport::PassCount snapshots;
    // Each replacement after a snapshot, so that the two interleave.
    std::thread traffic([&] {
        int seen = 0;
        // When WaitPast answers false the loop ends early, and rounds then stays below 300.
        for (int round = 0; round < 300 && snapshots.WaitPast(&seen); ++round, ++rounds) {
            const int32_t g = store.NewGroup("Traffic");
            // Steps of 3 with two neighbours each cover links 0 to 29 once, so ten roads give 30
            // distinct entries and the avoided links can be compared directly with the entry
            // count.
            for (uint16_t l = 0; l < 30; l += 3)
                store.AddLink(g, 0, kGrid, l, 3, kAvoidFlag, true);
            store.RemoveGroup(g);
        }
        // Set however the loop ended, since the reading loop runs until it sees this.
        stop = true;
    });
    while (!stop) {
        AvoidFavorSnapshot s;
        EXPECT_TRUE(store.Snapshot(&s));
        const uint32_t n = s.EntryCount();
        EXPECT_EQ(n % 3, 0u) << "a road is added whole under one lock";
        uint32_t avoided = 0;
        for (uint16_t l = 0; l < 30; ++l)
            avoided += s.GetLinkFlags(kGrid, l, 0x1F) == kAvoidFlag;
        EXPECT_EQ(avoided, n);
        snapshots.Add();
    }
    traffic.join();
    EXPECT_EQ(rounds.load(), 300) << "the snapshots stopped";
    EXPECT_EQ(store.EntryCount(), 0u);
}
