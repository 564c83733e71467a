// The skin page: the skins add-ons install ("<GlobalAddonDir>skins\<name>\skin", perhaps with
// "uiconfig" beside it) listed after the built-in "Default", the current one selected, and the chosen
// one applied: its folders written as the user's "SkinDir" and "UIConfigDir" when they exist, then the
// user interface rebuilt. Skin names are folder names, never typed. User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class QorWidget;

int32_t PopulateSkinList(QorWidget* source, QorWidget* page);
int32_t ApplySkin(QorWidget* source, QorWidget* page);

// The folder with a separator at its end, of the kind it is written with ('\' for one without any).
CWideString WithTrailingSeparator(const CWideString& folder);
