// A map looked up on another thread (the image export, the drawing thread) while the UI thread
// destroys it: the lookup's reference keeps the instance and its view alive until that thread lets
// go, and lookups after the removal find nothing (the address and thread sanitizers check the rest).
#include "map/tests/MapInstanceTestSupport.h"
#include "testsupport/PassCount.h"

#include <atomic>
#include <thread>

namespace {

using maptest::MapInstanceFixture;

class MapControlConcurrentTest : public MapInstanceFixture {
public:
    MapControlConcurrentTest() { Drawer("Network", 1); }
};

TEST_F(MapControlConcurrentTest, AReferenceHeldElsewhereOutlivesDestroy) {
    const int id = Create();
    ASSERT_EQ(id, 1);
    std::atomic<int> stage{0};
    std::atomic<bool> sawView{false};
    std::thread exporter([&] {
        MapInstance* map = MapControl_Acquire(*module, id);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        // Destroyed on the UI thread by now; the view must still be there to read.
        sawView = map && map->View() && map->View()->RootDrawer() && map->View()->RootDrawer()->FindChild("Network");
        if (map) map->Release();
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    EXPECT_EQ(MapControl_Destroy(*module, id), 0);
    EXPECT_EQ(MapControl_Acquire(*module, id), nullptr);
    stage = 2;
    exporter.join();
    EXPECT_TRUE(sawView.load());
}

TEST_F(MapControlConcurrentTest, LookupsRunBesideCreateAndDestroy) {
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    testsupport::PassCount passes;
    std::thread reader([&] {
        while (!done.load()) {
            for (int32_t id = 0; id <= 3; ++id)
                if (MapInstance* map = MapControl_Acquire(*module, id)) {
                    MapDrawer* root = map->View() ? map->View()->RootDrawer() : nullptr;
                    if (root) root->FindChild("Network");
                    map->Release();
                }
            passes.Add();
        }
    });
    // Each map made after a pass of lookups, so that lookups and the making and destroying interleave.
    int seen = 0;
    int round = 0;
    for (; round < kRounds && passes.WaitPast(&seen); ++round) {
        const int id = Create();
        EXPECT_GT(id, 0);
        if (id <= 0) break;
        EXPECT_EQ(MapControl_Destroy(*module, id), 0);
    }
    done = true;
    reader.join();
    ASSERT_EQ(round, kRounds) << "the lookups stopped";
    EXPECT_EQ(List().ChangeCount(), uint32_t(2 * kRounds));
}

} // namespace
