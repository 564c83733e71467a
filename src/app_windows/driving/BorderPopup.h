// The welcome popup "popup_countryborder", which guidance opens when the vehicle's road lies in another
// country than the road before (program event 2): the country's name, driving side, units, currency and
// its usual speed sign, from the map data's country information (CountryInfo.h). SDK clients are told
// of the crossing whether or not the popup stays.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class GuiRoot;
class QorWidget;

// The popup's on-show handler: it closes itself (result 1) without country information for the road or
// with "User Settings\ShowCountryBorderWarning" 0.
int32_t OnShowCountryBorderPopup(QorWidget* source, QorWidget* dialog);

void BindBorderPopupHandlers(GuiRoot* root);
