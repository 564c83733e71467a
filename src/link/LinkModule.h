// The module "Link": owner of the long-lived objects the road-link queries share: the affix lists of
// street names (LinkListCache), the slot of the route-number coder, the spline smoother of shape
// points (SplineSmoother), and the open streams of the global street-name file "street.snm" (data
// file 0) and phoneme file "phoneme.snm" (data file 1). Every accessor initialises the module on first
// use; after shut-down they answer null and bring nothing up.
//
// Dependencies, in this order: DQorUtil, Config, Data, Grid, Region, Language.
//
// Seam: the data files come from the Data module's registry, or from one a test or tool hands in with
// UseDataRegistry before the first accessor call.
//
// Locks: Init runs once under the module lock (CModule). The list cache and the coder slot guard
// themselves; the streams serialise their own reads. Failure: a member that cannot be made stays null
// (a missing street-name file gives a null stream); callers treat null as no data.
#pragma once

#include <atomic>

#include "dqorutil/CModule.h"
#include "link/MatchParams.h"

class DataFileRegistry;
class DataStream;
class LinkListCache;
class SplineSmoother;
namespace region {
struct RouteCoderSlot;
}

class LinkModule final : public CModule {
public:
    static constexpr int32_t kStreetNameFile = 0;
    static constexpr int32_t kPhonemeFile = 1;

    LinkModule() = default;
    ~LinkModule() override;

    // The program's one Link module.
    static LinkModule& Instance();

    const char* GetName() const override { return "Link"; }

    // Before the module initialises: the registry its files come from (null: the Data module's).
    void UseDataRegistry(DataFileRegistry* registry) {
        m_registry.store(registry, std::memory_order_release);
    }
    DataFileRegistry* Registry() const { return m_registry.load(std::memory_order_acquire); }

    LinkListCache* GetLinkListCache();
    region::RouteCoderSlot* GetRouteCoderSlot();
    DataStream* GetStreetNameStream();
    DataStream* GetPhonemeStream();
    SplineSmoother* GetSplineSmoother();
    // The snapping clean-up factor, -1 until Link_GetMaxCleanupDist has read it. Concurrent writers
    // store the same value.
    // The two map-matching sets (constant once made).
    const MatchParams& LowSpeedParams() const { return m_lowSpeed; }
    const MatchParams& HighSpeedParams() const { return m_highSpeed; }
    double CleanupFactor() const { return m_cleanupFactor.load(std::memory_order_relaxed); }
    void SetCleanupFactor(double factor) { m_cleanupFactor.store(factor, std::memory_order_relaxed); }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    DataStream* OpenFile(int32_t fileId);

    std::atomic<DataFileRegistry*> m_registry{nullptr};
    std::atomic<LinkListCache*> m_lists{nullptr};
    std::atomic<region::RouteCoderSlot*> m_coderSlot{nullptr};
    std::atomic<DataStream*> m_nameStream{nullptr};
    std::atomic<DataStream*> m_phonemeStream{nullptr};
    std::atomic<SplineSmoother*> m_smoother{nullptr};
    std::atomic<double> m_cleanupFactor{-1.0};
    const MatchParams m_lowSpeed = MatchParams::LowSpeed();
    const MatchParams m_highSpeed = MatchParams::HighSpeed();
};

// The accessors of the program's module.
LinkListCache* GetLinkListCache();
region::RouteCoderSlot* Link_GetRouteCoderSlot();
DataStream* Link_GetStreetNameStream();
DataStream* Link_GetPhonemeStream();
