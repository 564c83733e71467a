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
    // What the house-number page keeps when it is entered going forward, to give back on the way back.
    StopRecord savedStop{};
};

// Registers the maker of HubRow::kSearchSession; the session made on first use reads these sources.
void AppSearchSession_Register(const SearchSessionSources& sources);
// The hub's session, made on first use; null without a registered maker or a hub.
SearchSession* AppHub_GetSearchSession(AppHub* hub);
// The session's kept stop, null like the session.
StopRecord* AppHub_GetSavedStop(AppHub* hub);
// The program's registration: the installed map through the modules, the street list's nearby places
// from the POI module's sets.
void AppSearchSession_RegisterProgram();
