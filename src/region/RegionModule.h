// The module "Region": owner of the one RegionTables of the program. Its Init loads the tables from
// the grid directory of the installed data (RegionTables::Load with the settings of the store); its
// Uninit destroys them. GetRegionTables is the program's accessor: it initialises the module on first
// use and answers null when the tables could not be made and after the module has shut down, so every
// caller tests its answer.
//
// Locks: Init runs once under the module's own lock (CModule); the tables are complete before the
// accessor hands them out.
#pragma once

#include <atomic>

#include "dqorutil/CModule.h"
#include "region/RegionTables.h"

class RegionModule final : public CModule {
public:
    RegionModule() = default;
    ~RegionModule() override;

    // The program's one Region module.
    static RegionModule& Instance();

    const char* GetName() const override { return "Region"; }

    region::RegionTables* GetTables() {
        EnsureInit();
        return m_tables.load(std::memory_order_acquire);
    }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    std::atomic<region::RegionTables*> m_tables{nullptr};
};

inline region::RegionTables* GetRegionTables() {
    return RegionModule::Instance().GetTables();
}
