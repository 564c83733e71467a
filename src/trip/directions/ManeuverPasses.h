// The small decisions of the turn analysis and the maneuver merging that need no maneuver list: link
// headings at a junction from "Link Angle" rows, the turn category of a turn code, whether a branch of
// a junction competes with the route, which side a keep instruction names, and the chaining of a
// roundabout's links into driving order. Kept apart so that each can be tested on plain values.
//
// Pure functions; no state, no locks. Map data is outside input: the chaining never loops, whatever
// the links say.
#pragma once

#include <cstdint>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "grid/LinkAngleRecord.h"
#include "link/ConnectedLinks.h"

namespace maneuverpass {

constexpr int32_t kFullCircle = 360;
constexpr int32_t kHalfCircle = 180;

// Turn categories of the junction analysis.
constexpr int32_t kCategoryNone = 0;
constexpr int32_t kCategoryStraight = 1;
constexpr int32_t kCategorySlight = 2;
constexpr int32_t kCategoryTurn = 3;

// Degrees 0..359 of any whole number of degrees.
int32_t NormaliseHeading(int32_t degrees);

// The heading in which a link is left at its far end, or entered at its near end, when driven
// forward (from its from node) or backward.
int32_t HeadingLeaving(LinkAngleRecord angle, bool forward);
int32_t HeadingEntering(LinkAngleRecord angle, bool forward);

// The heading of a link away from a junction (startsHere: the junction is its from node); with
// arriving set, the heading in which the route arrives at the junction on it.
int32_t GetLinkHeadingAtJunction(LinkAngleRecord angle, bool startsHere, bool arriving);

// The direction from one point to another in whole degrees (0..359), counter-clockwise from east.
int32_t HeadingBetween(GeoPoint from, GeoPoint to);

// 1 straight, 2 slight (keeps), 3 turns; 0 for a code that takes no part in the junction analysis.
int32_t TurnCategory(uint8_t turnCode);

// Whether a branch of road class branchClass, reached with code from the arriving road, makes an
// instruction necessary for a maneuver of road class maneuverClass.
bool IsSignificantBranch(uint8_t maneuverClass, uint8_t branchClass, uint8_t code, int32_t category);

// The keep instruction past a competing branch: keep left when the branch lies to the right of the
// leaving heading (headings grow to the left), else keep right.
uint8_t KeepSide(int32_t leaving, int32_t branch);

// One roundabout link for the chaining: where it starts and ends (coordinates of its nodes) and the
// directions it may be driven (bit 1 from start to end, bit 2 from end to start).
struct RingLink {
    uint32_t gridId;
    uint16_t link;
    GeoPoint start;
    GeoPoint end;
    uint8_t directions;
};

struct ChainedLink {
    uint32_t gridId;
    uint16_t link;
    bool forward;
};

// The links in driving order from entry, each taken once, until the chain reaches exit. When it never
// does (broken or reordered data) the chain ends after every link was used at most once, and reached
// is false.
std::vector<ChainedLink> ChainRing(const std::vector<RingLink>& links, GeoPoint entry, GeoPoint exit,
                                   bool* reached);

// When two branches of a junction have the same heading in the table, moves B's heading one degree
// towards the side its shape leaves on, compared with A's (the second shape point from the junction,
// or the far end of a link of two points).
void ResolveBranchHeadings(const ConnectedLinkArray& links, int32_t a, int32_t b, int32_t* headingB);

} // namespace maneuverpass
