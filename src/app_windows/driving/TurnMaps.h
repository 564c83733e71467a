// The turn maps: a popup that steps through the route's maneuvers one by one (its arrow, instruction,
// distance and unit, with previous and next), the map showing the selected one; and the itinerary
// list of the route screen, whose tapped row is shown the same way. The rows are the turn list's
// (TurnListModel).
//
// Every widget looked for may be missing: it is skipped. User-interface thread only.
#pragma once

#include <cstdint>

class GuiRoot;
class QorWidget;

// The popup's widgets from the model's last shown row; nothing when no row is shown.
void UpdateTurnMapWidgets(QorWidget* dialog);

int32_t OnShowTurnMaps(QorWidget* source, QorWidget* dialog);
// Also bound as "OnCloseItinerary".
int32_t OnCloseTurnMaps(QorWidget* source, QorWidget* dialog);
int32_t OnClickNextTurnMap(QorWidget* source, QorWidget* dialog);
int32_t OnClickPrevTurnMap(QorWidget* source, QorWidget* dialog);
int32_t OnClickRouteCalcItinerary(QorWidget* source, QorWidget* dialog);

void BindTurnMapHandlers(GuiRoot* root);
