// The detour menu of the driving screen and the detour preview: starting a detour of the road ahead,
// ending it, avoiding parts of the route picked from the turn list and allowing them again; the preview
// shows the changed route on the map with what the detour added ("DetourInfo"). The navigation screen
// controller and guidance do the work; these handlers enable the entries, speak and open the pages.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class GuiRoot;
class QorWidget;

// Speech prompts of the detour menu.
constexpr int32_t kPromptDetourStart = 9;
constexpr int32_t kPromptDetourEnd = 10;
// The map is zoomed out this much around the changed route.
constexpr double kDetourPreviewZoom = 1.5;

// "+2.4 <<DistUnit:A>> / +7 mins": the added distance (thousandths of the user's unit) and minutes.
CWideString DetourInfoText(int32_t distance, int32_t minutes);

int32_t OnShowMenuDetour(QorWidget* source, QorWidget* page);
int32_t DetourStart(QorWidget* source, QorWidget* page);
int32_t DetourEnd(QorWidget* source, QorWidget* page);
int32_t DetourDecline(QorWidget* source, QorWidget* page);
int32_t OnShowDetourPreview(QorWidget* source, QorWidget* page);
int32_t OnShowAvoidRoutePart(QorWidget* source, QorWidget* page);

void BindDetourHandlers(GuiRoot* root);
