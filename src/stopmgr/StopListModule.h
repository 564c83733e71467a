// The module "StopList": the four stop lists of the program (recent destinations, favourites, and the
// recent destinations and favourites of the Davod service), loaded once at Init and kept for the run.
//
// Init, once: on the first run after installation the old file names are migrated; then each list is
// made (its folder created when missing), its drop-in file loaded first and its main file appended; a
// list that took stops from its drop-in file saves them to its main file and deletes the drop-in.
// Uninit saves the lists with pending changes and frees them.
//
// Tests may make module objects of their own; the StopList_* functions use the program's one.
// Locks: Init runs under the module lock (CModule); the lists guard themselves (StopList.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CModule.h"
#include "dqorutil/StopRecord.h"
#include "link/NearestLink.h"
#include "stopmgr/StopList.h"

class StopListModule final : public CModule {
public:
    StopListModule() = default;
    ~StopListModule() override;

    static StopListModule& Instance();

    const char* GetName() const override { return "StopList"; }

    // List n (0 to 3), or null.
    StopList* GetList(int32_t n);

    // The renames of the first run after installation, in the folder (with its separator):
    // "favorite.lst" becomes "recents.lst" and "stopfavs.lst" "favorites.lst", each only when the new
    // name is not taken.
    static void MigrateOldFiles(const CWideString& folder);

    // Road links for re-attaching while this object loads (before its first accessor call).
    void SetLinkSources(const NearestLinkSources& sources) { m_sources = sources; }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    StopList* MakeList(int32_t n);

    std::atomic<StopList*> m_lists[StopList::kListCount] = {};
    NearestLinkSources m_sources;
};

// The program's lists.
StopList* StopList_Get(int32_t n);
int StopList_GetStop(int32_t n, int32_t i, StopRecord* out);
int StopList_GetByCode(uint8_t code, StopRecord* out);
void StopList_RemoveStop(int32_t n, int32_t i);
void StopList_Clear(int32_t n);
// -1 without the favourites.
int32_t StopList_ReplaceFavorite(int32_t i, const StopRecord& stop);
void StopList_MoveToFront(int32_t n, int32_t i);
void StopList_SetFavoriteCode(int32_t i, uint8_t code);
