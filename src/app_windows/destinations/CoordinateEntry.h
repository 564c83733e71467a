// The coordinate wizard's pages ("LatLon"): a latitude and longitude typed as decimal degrees
// ("latlondlg_degree"), degrees and decimal minutes ("latlondlg_minute") or degrees, minutes and
// seconds ("latlondlg_dms"), with North/South and East/West choices; or a National Grid reference
// ("latlondlg_osgrid"). Each entry is checked as the driver leaves it and again at Next, where the
// position is placed on the nearest road and becomes the wizard's stop.
//
// The pages keep nothing but the two hemisphere settings; the page a handler serves is told by the name
// of the top dialog. User-interface thread only.
#pragma once

#include <cstdint>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"

class QorWidget;

namespace CoordinateBounds {
// Rows of the bounds table.
constexpr int32_t kLatitudeDegrees = 0;
constexpr int32_t kLongitudeDegrees = 1;
constexpr int32_t kMinutes = 2;
constexpr int32_t kSeconds = 3;
constexpr int32_t kRows = 4;
} // namespace CoordinateBounds

namespace CoordinateMessage {
constexpr int32_t kLatitude = 0;
constexpr int32_t kLongitude = 1;
constexpr int32_t kLatitudeDegrees = 2;
constexpr int32_t kLatitudeMinutes = 3;
constexpr int32_t kLatitudeSeconds = 4;
constexpr int32_t kLongitudeDegrees = 5;
constexpr int32_t kLongitudeMinutes = 6;
constexpr int32_t kLongitudeSeconds = 7;
constexpr int32_t kCount = 8;
} // namespace CoordinateMessage

// Number readers: false for a text they refuse (the value is then left alone). An empty text is 0.
bool ParseDecimalNumber(const CWideString& text, double* value);
bool ParseWholeNumber(const CWideString& text, double* value);
bool IsWithinCoordinateBounds(int32_t row, double value);
// Degrees, minutes and seconds texts (an empty one is 0) as decimal degrees; false when a part is
// refused or out of its bounds, or the axis beyond degreesRow's highest value.
bool ParseDmsValue(const CWideString& degrees, const CWideString& minutes, const CWideString& seconds,
                   int32_t degreesRow, double* value);
// The range message by index ("Trovela", OK only); nothing for an index outside the table.
void ShowCoordinateRangeMessage(int32_t index);
const char16_t* CoordinateRangeMessageText(int32_t index);

// Entry checks, given the entry and the axis; they read the entry's current text.
void CheckDegreesEntry(QorWidget* entry, bool latitude);
void CheckMinutesEntry(QorWidget* entry, bool latitude);
void CheckSecondsEntry(QorWidget* entry, bool latitude);

// How the pages place a point on the road and show a message; tests give their own (null puts the
// program's back: Geo_SnapStopToRoad and the message popup).
using CoordinateSnap = int (*)(int32_t longitude, int32_t latitude, StopRecord* stop);
using CoordinateMessageShow = void (*)(const CWideString& text, const CWideString& title);
void SetCoordinateSnap(CoordinateSnap snap);
void SetCoordinateMessageShow(CoordinateMessageShow show);

int32_t OnClickLatLonButton(QorWidget* source, QorWidget* dialog);
int32_t OnShowLatLonEntry(QorWidget* source, QorWidget* dialog);
int32_t OnClickLatLonOrdinal(QorWidget* source, QorWidget* dialog);
int32_t OnLeaveLatD(QorWidget* source, QorWidget* dialog);
int32_t OnLeaveLonD(QorWidget* source, QorWidget* dialog);
int32_t OnLeaveLatM(QorWidget* source, QorWidget* dialog);
int32_t OnLeaveLonM(QorWidget* source, QorWidget* dialog);
int32_t OnLeaveLatS(QorWidget* source, QorWidget* dialog);
int32_t OnLeaveLonS(QorWidget* source, QorWidget* dialog);
int32_t LatLongTextPostEntry(QorWidget* source, QorWidget* dialog);
int32_t OnClickLatLonNext(QorWidget* source, QorWidget* dialog);
int32_t UpdateOSGridButtons(QorWidget* source, QorWidget* dialog);
int32_t OnClickOSGridNext(QorWidget* source, QorWidget* dialog);

// The pages' functions by name, for the handler registry.
const UIFunctionEntry* CoordinateEntryFunctions(uint32_t* count);
