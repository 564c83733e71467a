// The road signs of the next maneuver on the driving screen: the sign post of the normal views
// ("SignPost_Group": exit number and sign texts), the lane-assist group, and the junction signs of the
// turn view ("sign0", "sign1", ... inside "signposts", with "signtruss" above them). The signs come
// from the turn view of guidance; these functions decide what shows and how it is styled.
//
// A sign post in North America (the region tables' current region) uses the US styles and exit
// groups, elsewhere the "_eu" ones. Heads-up data (North American maps of our own vendor) lets the
// guidance state's own exit number and sign text stand in for a sign that has none. User-interface
// thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "grid/RouteNumRecord.h"
#include "link/JunctionLanes.h"

class QorWidget;

namespace signposts {
constexpr uint32_t kMaxShields = 4;
} // namespace signposts

// The route shields of a sign: its first values (at most four), each the 8 bytes of a route-number
// record, and the style byte they are painted with, the sign link's jurisdiction.
struct RouteShieldList {
    uint32_t count = 0;
    RouteNumRecord shields[signposts::kMaxShields] = {};
    uint8_t style = 0;
};
RouteShieldList RouteShieldList_FromSign(const JunctionLanes& sign);

// The panel's lists from the sign it shows (none: empty lists): "shields" over a route-shield source
// gets the sign's shields, "sign_arrows" over a sign-arrow source the arrow count. A list is handed a
// change only, so that an unchanged sign does not reload it every tick.
void SignPanel_Update(QorWidget* panel, const JunctionLanes* sign, int32_t arrows);

namespace signposts {

// Texts are cut to these many characters.
constexpr int32_t kExitTextChars = 63;
constexpr int32_t kSignTextChars = 255;
constexpr int32_t kSignPostNames = 3;
constexpr int32_t kJunctionSignNames = 5;
constexpr int32_t kAllNames = -1;
constexpr int32_t kRememberedArrows = 6;
// The separator of sign texts: a space, the middle dot and a space.
constexpr const char16_t* kSignSeparator = u" \u00B7 ";

// The arrows a junction sign shows: their count and whether they lead along the route.
struct SignArrows {
    int8_t count = 0;
    bool onRoute = false;
};

// What decides the styles and the heads-up texts.
struct SignContext {
    bool usRegion = false; // North America: US styles and exit groups, no "_eu"
    bool headsUp = false;  // the guidance state's texts stand in for the sign's
    CWideString headsUpExit;
    CWideString headsUpSign;
};

// Heads-up applies to the sign post in North America on our own vendor's maps while the guidance
// state has an exit text and the distance (miles) is below the setting's tenths of a mile.
bool HeadsUpApplies(bool usRegion, bool ownVendor, bool hasExitText, double distance, int32_t limitTenths);
// Prefix, exit number in decimal, suffix; empty when the exit number is 0 or less.
CWideString FormatExitText(const JunctionLanes& sign);
// The first count names (all for -1) joined by the separator.
CWideString FormatSignText(const JunctionLanes& sign, int32_t count);
// The group shows the text in its "ExitNum" only when the text is not empty and the group's style is
// the region's; otherwise it is hidden.
void ShowExitGroup(QorWidget* group, bool usStyleGroup, bool usRegion, const CWideString& text);
// "navdlg_sign_background" or "sign_background", with "_eu" outside North America.
CWideString SignStyle(bool junctionSign, bool usRegion);

// The sign post of the normal views from the turn view's signs; true when it is shown.
bool UpdateSignPostGroup(QorWidget* group, const OwnedPtrArray<JunctionLanes>& signs,
                         const SignContext& context);
// The lane-assist group: shown with lanes for the next maneuver, its "Background" styled.
void UpdateLaneAssistGroup(QorWidget* group, bool hasLanes, bool usRegion);

// The layout variants of "sign0".."sign2" for the arrow counts of n signs; a changed variant marks
// its panel for a new layout. variants holds the three variants between calls.
void LayoutJunctionSigns(const int32_t arrows[3], int32_t n, QorWidget* panel, uint8_t variants[3]);
// The junction signs of the turn view inside "signposts" (arrows: one record per sign, may be fewer);
// "signtruss" shows when a panel does. The number of signs counted.
int32_t UpdateJunctionSignPanels(QorWidget* signposts, QorWidget* truss,
                                 const OwnedPtrArray<JunctionLanes>& signs, const SignArrows* arrows,
                                 uint32_t arrowCount, const SignContext& context, uint8_t variants[3]);

} // namespace signposts
