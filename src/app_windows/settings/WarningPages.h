// The warning and alert settings pages: safety alerts, the map near turns, lane assist, turn warnings,
// speed warnings and the place categories shown on the map or alerted on approach. The values load and
// save through the settings bindings of the pages' widgets; these handlers enable the widgets that
// depend on others, name the turn-warning distances in the user's units and keep the categories' flags.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class QorWidget;
struct UIFunctionEntry;

int32_t OnLoadSafetyAlerts(QorWidget* source, QorWidget* page);
int32_t UpdateSafetyAlerts(QorWidget* source, QorWidget* page);
int32_t LoadSafetyViewPage(QorWidget* source, QorWidget* page);
int32_t UpdateSafetyViewSetting(QorWidget* source, QorWidget* page);
int32_t LoadLaneAssistPage(QorWidget* source, QorWidget* page);
int32_t UpdateLaneAssistSetting(QorWidget* source, QorWidget* page);
int32_t OnLoadSettingsTurnWarnings(QorWidget* source, QorWidget* page);
int32_t UpdateJustAheadSpin(QorWidget* source, QorWidget* page);
int32_t LoadSpeedSettingsPage(QorWidget* source, QorWidget* page);
int32_t OnClickSetSpeedWarning(QorWidget* source, QorWidget* page);
int32_t LoadPOIAlertSettingPage(QorWidget* source, QorWidget* page);
int32_t UpdatePOIAlertWidgets(QorWidget* source, QorWidget* page);
int32_t LoadPOISelectSettingPage(QorWidget* source, QorWidget* page);
int32_t SavePOISettingsPage(QorWidget* source, QorWidget* page);

// The three distance labels: kilometres when the current view has a trip and "DistUnits" is 1, else
// miles (yards for the shortest in the country that counts in yards).
void SetTurnWarningLabels(QorWidget* page);
// Rows are category ids: a row is selected when its category (or one below it) has every bit of
// selectMask, disabled when it lacks enableMask. Rows naming no category or a container are left alone.
void LoadPOITypeGroup(QorWidget* group, int32_t enableMask, int32_t selectMask);
// Each category row's bit set to its toggle; then the approach alerts start over.
void SavePOITypeGroup(QorWidget* group, int32_t bit);

const UIFunctionEntry* WarningPageFunctions(uint32_t* count);
