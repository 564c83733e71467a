// The POI alert dialog ("popup_poialert"): the places ahead that the place-approach alert type found,
// one at a time with their category's icon, name and distance, and the shown one added to the trip as
// its next stop. Also the driving screen's two alert indicators, switched by the alert manager's
// event 29 (3/4 places, 8/9 truck warnings).
//
// User-interface thread only. The alert type is also changed on guidance ticks: its count, index and
// event are read under its lock.
#pragma once

#include <cstdint>

class QorWidget;

namespace PoiAlert {
constexpr int32_t kPromptPlaceAhead = 15;
constexpr int32_t kStateNew = 1;
constexpr int32_t kTitleChars = 127;
constexpr int32_t kDistanceChars = 31;
} // namespace PoiAlert

int32_t POIAlertOnLoadDlg(QorWidget* source, QorWidget* dialog);
int32_t POIAlertShowPrev(QorWidget* source, QorWidget* dialog);
int32_t POIAlertShowNext(QorWidget* source, QorWidget* dialog);
int32_t POIAlertOnUnloadDlg(QorWidget* source, QorWidget* dialog);
int32_t POIAlertAddStop(QorWidget* source, QorWidget* dialog);

void UpdatePOIAlertDialog(QorWidget* dialog);
void SetPOIAlertIndicator(bool on);
void SetTruckAlertIndicator(bool on);

// The functions for the handler registry and the entry of event 29 (kept before it for other values).
void RegisterPoiAlertScreens();
