// The hub's row of the POI screens' search state: the POI module's PoiSearchSession with the sources the
// application gives it (the GPS store's positions; guidance's route cells, the trips and the map's
// "Place" drawer once they offer them). Until the maker is registered the row is empty.
#pragma once

#include "app/AppHub.h"
#include "poi/PoiSearchSession.h"

class AppPoiSearchSession final : public AppHubMember {
public:
    explicit AppPoiSearchSession(const PoiSearchSessionSources& sources) : session(sources) {}
    PoiSearchSession session;
};

// Registers the maker of HubRow::kPoiSearchSession over the program's GPS store.
void AppPoiSearchSession_Register();
// The hub's session, made on first use; null without a registered maker or a hub.
PoiSearchSession* AppHub_GetPoiSearchSession(AppHub* hub);
