// The itinerary view's avoid controls: avoid the road of the turn-list row picked ("Itin_List"), from
// the view or from the confirmation popup that names it, and allow every avoided road again
// ("Itin_Allow", enabled while the navigator avoids something). The navigation screen controller
// records the avoids; the detour preview ("OnShowDetourPreview") runs by name once its owner binds it.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class QorWidget;

// Speech prompts of the avoid controls.
constexpr int32_t kPromptAvoidRoad = 22;
constexpr int32_t kPromptAvoidCancel = 23;
// The avoid kind of a turn-list row.
constexpr int32_t kAvoidKindItineraryRow = 2;

// Says a prompt; the program's through the speech manager, tests record (SetAvoidPromptSink).
// The detour menu's prompts go the same way.
using AvoidPromptSink = void (*)(int32_t prompt);
void SetAvoidPromptSink(AvoidPromptSink sink);
void SayAvoidPrompt(int32_t prompt);

// The instruction of the row selected in the driving screen's "Itin_List"; empty without the list,
// a selection or the row.
CWideString GetSelectedInstruction();
// "Itin_Allow" of the dialog disabled while nothing is avoided.
void RefreshAllowButton(QorWidget* dialog);

int32_t AvoidHighlightedSegment(QorWidget* source, QorWidget* dialog);
int32_t AllowHighlightedSegment(QorWidget* source, QorWidget* dialog);
int32_t ClearAllAvoidedSegments(QorWidget* source, QorWidget* dialog);
int32_t OnShowPopupAvoidRoad(QorWidget* source, QorWidget* dialog);
int32_t OnClickPopupAvoidRoadOK(QorWidget* source, QorWidget* dialog);

class GuiRoot;
void BindAvoidControlHandlers(GuiRoot* root);
