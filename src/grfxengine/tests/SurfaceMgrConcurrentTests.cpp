#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "SurfaceMgrTestRig.h"
#include "testsupport/PassCount.h"

using namespace mgrtest;

// Owners on four threads start, defer and hide their layers while the user-interface thread presents
// and another thread reads the display record; the drawing thread runs frames throughout. Every layer
// whose last word was a deferred start must be shown by the next present.
TEST(SurfaceMgrConcurrent, LayersStartAndHideFromManyThreadsWhilePresenting) {
    constexpr int kOwners = 4;
    constexpr int kLayersPerOwner = 2;
    constexpr int kRounds = 150;
    SettingsDevice settings;
    TestWindow window(48, 32);
    TestSurfaceMgr mgr;
    ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
    std::unique_ptr<Surface> image(mgr.CreateSurface());
    ASSERT_EQ(image->Create(0, 48, 32), 0);

    std::vector<std::unique_ptr<TestLayer>> layers;
    for (int i = 0; i < kOwners * kLayersPerOwner; ++i) {
        layers.push_back(std::make_unique<TestLayer>(&mgr, uint32_t(i), 0x102030u * uint32_t(i + 1)));
        layers.back()->period = uint32_t(1 + i % 3);
        mgr.AddLayer(layers.back().get());
    }

    std::atomic<bool> done{false};
    std::atomic<int> ownerRounds{0};
    std::vector<std::thread> owners;
    testsupport::PassCount reads, presents;
    // The owners invalidate after a present and a read, so that presents, reads and invalidations
    // interleave whatever the scheduler does.
    for (int owner = 0; owner < kOwners; ++owner)
        owners.emplace_back([&, owner] {
            int seenReads = 0, seenPresents = 0;
            for (int round = 0;
                 round < kRounds && reads.WaitPast(&seenReads) && presents.WaitPast(&seenPresents);
                 ++round, ++ownerRounds)
                for (int k = 0; k < kLayersPerOwner; ++k) {
                    TestLayer* layer = layers[size_t(owner * kLayersPerOwner + k)].get();
                    GfxLayer::Invalidate(layer, round % 2 == 0, round % 5 == 0);
                    if (round % 7 == 3) layer->Hide();
                    if (round % 11 == 0) layer->SetAnimationDone(round % 22 == 0);
                }
            for (int k = 0; k < kLayersPerOwner; ++k)
                GfxLayer::Invalidate(layers[size_t(owner * kLayersPerOwner + k)].get(), true, false);
        });
    std::thread reader([&] {
        int32_t sum = 0;
        for (int i = 0; !done; ++i) {
            const DisplayInfo info = mgr.GetDisplayInfo(i % 10 == 0);
            sum += info.width + mgr.ScaleX(3) + mgr.StretchAxis();
            reads.Add();
        }
        EXPECT_GT(sum, 0);
    });
    // Presents go on until the owners are through (at least 40), so that every round meets one.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::PassCount::kGenerous;
    for (int presented = 0; (presented < 40 || ownerRounds.load() < kOwners * kRounds) &&
                            std::chrono::steady_clock::now() < deadline;
         ++presented) {
        EXPECT_EQ(mgr.PresentSurface(image.get(), 0), 0);
        presents.Add();
    }
    for (std::thread& t : owners)
        t.join();
    EXPECT_EQ(ownerRounds.load(), kOwners * kRounds) << "the reader or the presents stopped";
    ASSERT_EQ(mgr.PresentSurface(image.get(), 0), 0);
    done = true;
    reader.join();
    for (const auto& layer : layers)
        EXPECT_TRUE(layer->IsVisible()) << "an activation was lost";
    EXPECT_GE(mgr.Presents(), 41u);
    for (const auto& layer : layers) {
        layer->Hide();
        mgr.RemoveLayer(layer.get());
    }
    EXPECT_EQ(mgr.LayerCount(), 1u) << "only the wait cursor stays";
}
