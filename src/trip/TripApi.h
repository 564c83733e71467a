// Trip operations by trip id for the screens, the SDK dispatcher and the application. Each one finds
// the trip through Trip_GetManager and TripManager::GetTrip; an id with no trip gives the failure
// answer. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/ProgressHandle.h"

// Writes the trip's route as GPS points (to path, or "test.gps" in LRGPSSaveDir for null) through the
// trip's route-track writer: its answer, or 0 without a manager, a trip or a writer.
int32_t TripApi_MakeRouteTrack(int32_t tripId, const char16_t* path, const ProgressHandle* progress);

// Reloads the trip from its file: a user trip with all the user trips (TripManager::LoadUserTrips),
// any other one from its own file. 1 when the load answered non-zero; 0, also without the trip.
int32_t TripApi_LoadTrip(int32_t tripId);
// Points the trip's file name at "gpstrip.trp" in LRSaveDir (the name stays changed), loads it as
// TripApi_LoadTrip does and brings the trips in line with their profiles. 1 or 0.
int32_t TripApi_LoadGpsTrip(int32_t tripId);
// Saves the trip as "gpstrip.trp" in LRSaveDir, the trip being driven, and keeps the trip's own file
// name. The save's answer, 0 without the trip.
int32_t TripApi_SaveAsGpsTrip(int32_t tripId);
// The option's value; for DistUnits the user's setting, whatever the trip holds. 0 without the trip.
int32_t TripApi_GetOption(int32_t tripId, int32_t optionId);
int32_t TripApi_GetStopCount(int32_t tripId);
// CTrip::SetOption's change mask; 0 without the trip.
int32_t TripApi_SetOption(int32_t tripId, int32_t optionId, int32_t value);
// A user trip saves all the user trips (TripManager::SaveUserTrips), any other its own file: the save's
// answer, 0 without the trip.
int32_t TripApi_SaveTrip(int32_t tripId);
// Deletes the trip's file when it has a file name: the delete's answer, 0 without the trip.
int32_t TripApi_DeleteTripFile(int32_t tripId);

struct StopRecord;
// Stop index of the trip into out, which is cleared first (ResetStopRecord): 1 when the stop exists,
// else 0 with out cleared (also without the trip or out).
int32_t TripApi_GetStop(int32_t tripId, int32_t index, StopRecord* out);
// Builds the trip's directions of kind 0 and answers CTrip::GetManeuverText for maneuver n; 0 when
// they could not be built or there is no trip.
int32_t TripApi_GetManeuverText(int32_t tripId, int32_t n, char16_t* text, int32_t textLimit, char16_t* road,
                                int32_t roadLimit, int32_t* icon, double* distance);

// Thousandths of an hour (signed) as whole hours and minutes rounded half up, 60 minutes carried into
// the hour; a negative time gives both parts negative (-500: 0 h -30 min).
void SplitHoursMinutes(int32_t thousandths, int32_t* hours, int32_t* minutes);

// The state report of a trip: its directions of kind 2 summed by the jurisdiction (state or province,
// else country) of each maneuver, one line per jurisdiction in the order the route enters them:
// its code, its name, then the toll, other and ferry distance and their sum in the trip's unit with
// one decimal, tab-separated. The title names the columns that follow the code.
constexpr int32_t kStateReportUnits = 255;
// Into out (kStateReportUnits bytes): the title's length; 0 when the directions could not be built.
int32_t TripApi_GetStateReportTitle(int32_t tripId, char* out);
// Line n into out (kStateReportUnits units): the characters copied; 0 when there is no such line.
int32_t TripApi_GetStateReportLine(int32_t tripId, int32_t n, char16_t* out);
// Every line of the trip's report; none when its directions could not be built.
class CTrip;
std::vector<std::u16string> StateReportLines(CTrip& trip);
// The same as 8-bit text (kStateReportUnits bytes).
int32_t TripApi_GetStateReportLineNarrow(int32_t tripId, int32_t n, char* out);

// The report as an HTML table of at most five columns (the code of each line left out, the texts
// escaped so that a name cannot open markup), written to path: the title row, a row per line and the
// footer. The trip is routed first when it is not. 1 when written; 0 when the file could not be made,
// and then nothing is written.
int32_t TripApi_WriteStateReport(int32_t tripId, const char* path);
// The file's text for a trip (routed first when it is not; null: the empty title and the footer).
std::string StateReportHtml(CTrip* trip);
// One row of the table from a tab-separated text: the cells between open and close, at most five,
// each escaped; a text without a tab is one cell.
std::string StateReportRow(const std::string& text, const char* open, const char* separator, const char* close);
