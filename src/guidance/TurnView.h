// The turn view: what the driving screen shows of the junction ahead beyond the spoken instruction. Its
// sign list holds the sign posts of the junction ahead (one JunctionLanes record per sign connection
// from the junction's link, in ascending turn angle, the one into the route's next link marked
// onRoute), read from the grid's SignPost Connectivity, Link SignPost and SignPost Description tables.
// The lane arrays and the lane instruction list are the lane views' (later fields of the same object).
//
// The Guidance module makes the one turn view after the GPS manager and deletes it at its teardown
// (Guidance_GetTurnView). Used on the UI thread: the driving screen's refresh rebuilds it and reads it.
// Everything it reads is installed map data, bounded by the tables' views (a row past a table reads its
// default record); a rebuild that finds no position, match or trip keeps the previous list.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/OwnedPtrArray.h"
#include "link/JunctionLanes.h"

struct RouteSegment;

class TurnView {
public:
    // Signs of a junction further along the route than this, in miles, are not shown.
    static constexpr double kSignDistanceMiles = 0.5;
    // The fallback search looks this far (thousandths of a mile, route segment lengths) each way.
    static constexpr uint32_t kSignBackSearchLength = 500;
    // Texts of a record as the driving screen shows them: characters with the terminator.
    static constexpr int32_t kExitTextUnits = 64;
    static constexpr int32_t kSignTextUnits = 256;
    static constexpr int32_t kSignTextsShown = 3;

    TurnView();
    ~TurnView();
    TurnView(const TurnView&) = delete;
    TurnView& operator=(const TurnView&) = delete;

    // Rebuilds the sign list for the junction ahead (the driving screen's sign panel refresh).
    void UpdateSignPosts();
    // Signs standing before the current maneuver that point at a link of the next one: inserts the
    // record and answers the route segment index of the sign's link, or -1.
    int32_t FindSignPostBack(const RouteSegment* segments, int32_t count, int32_t current, int32_t next,
                             int32_t nextLast);

    // The exit text (prefix, exit number when above 0, suffix) and the sign text (the first three texts
    // joined by " · ") of a record, each terminated within its size.
    static void RecordTexts(const JunctionLanes& record, char16_t* exitText, int32_t exitUnits,
                            char16_t* signText, int32_t signUnits);

    OwnedPtrArray<JunctionLanes> signPosts{1};
    CDynArray<uint16_t> routeArrows{8};
    CDynArray<uint16_t> otherArrows{8};
    CDynArray<int32_t> dividers{8};
    CDynArray<int32_t> markerScratch{8};
    int32_t fabricateGrid = 0;
    int32_t fabricateLink = 0;

private:
    // A record for the connection from fromLink into the target, its signpost read from the target's
    // grid; inserted by angle. 0 when it could not be stored.
    int AddRecord(uint16_t fromLink, uint32_t toGrid, uint16_t toLink, uint8_t onRoute, int16_t angle);
};
