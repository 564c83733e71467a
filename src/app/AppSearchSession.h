// The hub's row of the step-by-step address search: the geocoder's SearchSession behind the target the
// wizard manager sets. The application registers its maker at start with the sources the session
// reads above the geocoder (the POI module's nearby places, the hub's map); until then the row is
// empty.
#pragma once

#include "app/AppHub.h"
#include "geocode/address/SearchSession.h"

class AppSearchSession final : public SearchSessionTarget {
public:
    explicit AppSearchSession(const SearchSessionSources& sources) : session(sources) {}
    void SetTargetStop(StopRecord* stop, bool) override { session.SetTargetStop(stop); }

    SearchSession session;
};

// Registers the maker of HubRow::kSearchSession; the session made on first use reads these sources.
void AppSearchSession_Register(const SearchSessionSources& sources);
// The hub's session, made on first use; null without a registered maker or a hub.
SearchSession* AppHub_GetSearchSession(AppHub* hub);
