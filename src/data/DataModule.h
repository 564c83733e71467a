// The module "Data": owner of the registry of installed map data files (DataFileRegistry.h). It is
// initialised by the first GetEntry: Init registers the whole file table, reading each file's policy
// setting once. Uninit deletes every entry, which gives the registry's reference on each stream back;
// streams no reader holds go at once, the others when their last use is given back.
//
// Depends on DQorUtil (files, heap, strings) and Config (policies and the data folders), referenced in
// that order by the first AddRef.
//
// Threads: any thread may call the accessors. Init runs once under the module lock; the registry guards
// itself (its lock is never held while a file is opened). ReopenAll and SetReady work on the registry as
// it stands and do not bring the module up: a gate set before the first read holds the streams made
// later too.
#pragma once

#include <cstdint>

#include "data/DataFileRegistry.h"
#include "dqorutil/CModule.h"

class DataModule final : public CModule {
public:
    DataModule() = default;
    ~DataModule() override;

    // The program's one Data module.
    static DataModule& Instance();

    const char* GetName() const override { return "Data"; }

    // The entry of a file id, the module initialised first; null for an id without a file and after
    // shut-down.
    DataFileEntry* GetEntry(int32_t fileId);
    // The registry itself, initialised; record files and tests bind through it.
    DataFileRegistry& Registry();

    void ReopenAll() { m_registry.ReopenAll(); }
    // Closes the files opened so far, the entries kept; nothing when the module never started.
    void ReleaseStreams() {
        if (IsInitialised()) m_registry.ReleaseStreams();
    }
    uint8_t SetReady(uint8_t ready) { return m_registry.SetReady(ready); }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    DataFileRegistry m_registry;
};
