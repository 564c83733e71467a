#include "app/AppSearchSession.h"

#include "dqorutil/CHeap.h"

namespace {

// Set once at start, before the hub makes the row; read on the UI thread.
SearchSessionSources g_sources;

AppHubMember* MakeSearchSession(AppHub*) {
    return HeapNew<AppSearchSession>(g_sources);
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
