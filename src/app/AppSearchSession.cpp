/*
 * Builds the hub's address-search row from one file-wide set of sources. Registration fills that
 * set before it names the maker, so the maker finds the sources whenever the hub calls it. Both
 * lookups go through the same row, so the session and its saved stop come and go together.
 */
#include "app/AppSearchSession.h"

#include "dqorutil/CHeap.h"
#include "poi/NearbyPOISources.h"
#include "poi/POISetManager.h"

namespace {

// Set once at start, before the hub makes the row; read on the UI thread.
SearchSessionSources g_sources;

AppHubMember* MakeSearchSession(AppHub*) {
    return HeapNew<AppSearchSession>(g_sources);
}

TypeAheadSource* MakeCategorySource(int32_t longitude, int32_t latitude, void*) {
    return HeapNew<POICategorySource>(POISetManager_Get(), longitude, latitude);
}

TypeAheadSource* MakeNameSource(int32_t longitude, int32_t latitude, void*) {
    return HeapNew<POINameSource>(POISetManager_Get(), longitude, latitude);
}

} // namespace

void AppSearchSession_Register(const SearchSessionSources& sources) {
    g_sources = sources;
    AppHub::RegisterMaker(HubRow::kSearchSession, MakeSearchSession);
}

SearchSession* AppHub_GetSearchSession(AppHub* hub) {
    auto* row = hub ? dynamic_cast<AppSearchSession*>(hub->GetSearchSession()) : nullptr;
    return row ? &row->session : nullptr;
}

// The pointer leads into the row itself, so it must not be used after the hub lets the row go.
StopRecord* AppHub_GetSavedStop(AppHub* hub) {
    auto* row = hub ? dynamic_cast<AppSearchSession*>(hub->GetSearchSession()) : nullptr;
    return row ? &row->savedStop : nullptr;
}

void AppSearchSession_RegisterProgram() {
    SearchSessionSources sources;
    sources.makeCategorySource = MakeCategorySource;
    sources.makeNameSource = MakeNameSource;
    AppSearchSession_Register(sources);
}
