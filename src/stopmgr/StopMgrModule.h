// The module "StopMgr": the texts and field setters of stops (StopTexts.h) belong to it. It holds no
// objects of its own; referencing it brings up the modules those functions read (grids, settings, road
// links, regions, language).
#pragma once

#include "dqorutil/CModule.h"

class StopMgrModule final : public CModule {
public:
    StopMgrModule() = default;
    ~StopMgrModule() override;

    static StopMgrModule& Instance();

    const char* GetName() const override { return "StopMgr"; }
    // Brings the module up (its dependencies with it).
    void Touch() { EnsureInit(); }

protected:
    void AddDependencies() override;
    // Installs the stop texts the trip's directions name their stops with.
    int Init() override;
    int Uninit(int, int) override;
};
