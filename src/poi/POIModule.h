// The module "POI": owner of the program's places. Its Init makes the two shared categories (the root
// with id 0, the start and "not found" answer of every category lookup, and the any category with id
// 2, "<Any Category>"), then the set manager, which scans the set folders; its Uninit deletes the
// manager and releases the categories. The accessors bring the module up on first use, on
// the thread that asks, and answer null after it has shut down.
//
// Locks: Init runs once under the module's own lock (CModule); the categories exist before any
// accessor hands them out and are never changed afterwards, so any thread may copy references to them.
#pragma once

#include <atomic>

#include "dqorutil/CModule.h"
#include "poi/POICategory.h"

class POISetManager;

class POIModule final : public CModule {
public:
    POIModule() = default;
    ~POIModule() override;

    // The program's one POI module.
    static POIModule& Instance();

    const char* GetName() const override { return "POI"; }

    POISetManager* GetManager();
    const POICategoryRef* GetRootCategory();
    const POICategoryRef* GetAnyCategory();

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    POICategoryRef m_root;
    POICategoryRef m_any;
    std::atomic<bool> m_categoriesUp{false};
    std::atomic<POISetManager*> m_manager{nullptr};
};

const POICategoryRef* POICategoryTree_GetRoot();
const POICategoryRef* POICategoryTree_GetAny();
