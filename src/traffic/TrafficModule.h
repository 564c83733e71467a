// The module "Traffic": owner of the one flow-traffic service. Its Init makes the service and
// registers the module's drawer provider "traffic" with the Map module, whose "TrafficFlow" is the
// flow-traffic map layer; Uninit deletes the service. Traffic_GetService is the program's accessor:
// it initialises the module on first use and answers null when the service could not be made and
// after the module has shut down, so every caller tests its answer.
#pragma once

#include <atomic>

#include "dqorutil/CModule.h"

class DrawerFactory;
class FlowTrafficService;

class TrafficModule final : public CModule {
public:
    static constexpr const char* kDrawerModule = "traffic";
    static constexpr const char* kFlowDrawerName = "TrafficFlow";

    TrafficModule() = default;
    ~TrafficModule() override;

    static TrafficModule& Instance();
    const char* GetName() const override { return "Traffic"; }

    FlowTrafficService* GetService() {
        EnsureInit();
        return m_service.load(std::memory_order_acquire);
    }

    // The provider's answer: the flow layer's factory for "TrafficFlow", else null.
    static DrawerFactory* LookupDrawer(const char* typeName);

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    std::atomic<FlowTrafficService*> m_service{nullptr};
};

inline FlowTrafficService* Traffic_GetService() {
    return TrafficModule::Instance().GetService();
}

// The service when the module has made it, else null; brings nothing up (for the application's ticks,
// which must not start modules from the timer's thread).
FlowTrafficService* Traffic_PeekService();
