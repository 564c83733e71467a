// The text a trip's directions are shown as: a header list (the column titles) and a body list of
// tab-separated rows, each beginning with its line code (DirectionsReport.h), each with the map
// rectangle of the place it speaks of. Route screens draw the rows as a table, guidance reads body
// lines by the indexes the formatter stamps into the maneuvers, and a client program may replace the
// body lines ("ReportBody", LoadBodyLines).
//
// TripDirections owns one formatter, made on first use: the report (DirectionsReport) or the compact
// directions, by "User Settings\DirectionNextTurn". Built and read on the UI thread; no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"
#include "language/KeyTextList.h"

class CTrip;
class Language;
class ManeuverList;
class RouteLeg;
struct Maneuver;

// One line of a list.
struct ReportTextItem {
    static constexpr uint32_t kLoaded = 0;    // sent by a client program
    static constexpr uint32_t kFormatted = 1; // made by a formatter

    ReportTextItem() = default;
    ~ReportTextItem();
    ReportTextItem(const ReportTextItem&) = delete;
    ReportTextItem& operator=(const ReportTextItem&) = delete;

    // Copies count characters of text (-1: up to its terminator; at most 65535) and orders the corners
    // so that corner1 holds the minima. 0 when the copy cannot be allocated (text stays null).
    int Init(uint32_t itemKind, const char16_t* from, int32_t count, RectPoint a, RectPoint b);

    uint32_t kind = kFormatted;
    uint16_t length = 0;
    char16_t* text = nullptr; // owned, terminated
    RectPoint corner1 = {0, 0};
    RectPoint corner2 = {0, 0}; // all four zero: the line has no place on the map
};

class DirectionsFormatter {
public:
    static constexpr int32_t kHeaderList = 0;
    static constexpr int32_t kBodyList = 1;
    static constexpr uint32_t kGrowBy = 32;
    // Heading lines are placed on a square this wide about the maneuver's point (micro-degrees).
    static constexpr int32_t kHeadingSquare = 14483;

    explicit DirectionsFormatter(CTrip* trip);
    virtual ~DirectionsFormatter();
    DirectionsFormatter(const DirectionsFormatter&) = delete;
    DirectionsFormatter& operator=(const DirectionsFormatter&) = delete;

    // Rebuilds every line from the list and stamps each maneuver's heading line index, drive line
    // index and line code; 1 when lines were made, 0 for an empty list (the old lines stay).
    virtual int Format(ManeuverList& list) = 0;
    // The road references of a body line; the base knows none (out stays as it is, 0).
    virtual int GetLineRoads(int32_t line, KeyTextList& out);
    virtual void WriteHeader() = 0;

    // Appends a line to list 0 (header) or 1 (body); any other list gets nothing. A line that cannot be
    // allocated is still appended, as an empty entry. The index of the new line, or -1.
    int32_t AddLine(int32_t list, const char16_t* text, RectPoint a = {0, 0}, RectPoint b = {0, 0});
    // The text of a line; null outside the list, for another list number and for an empty entry.
    const char16_t* GetLineText(int32_t list, int32_t index) const;
    const ReportTextItem* GetLine(int32_t list, int32_t index) const;
    int32_t LineCount(int32_t list) const;

    // Replaces the body lines by the lines of a "ReportBody" message: records of a little-endian 16-bit
    // character count and that many UTF-16LE characters, read while bytes are left. A record whose
    // count passes the bytes left ends the reading (the lines before it stay). Header lines and road
    // references stay.
    void LoadBodyLines(uint32_t byteCount, const uint8_t* bytes);

    CTrip* Trip() const { return m_trip; }
    int32_t CanadaCode() const { return m_canada; }
    int32_t MexicoCode() const { return m_mexico; }

    // Decimals of the distances (the trip manager's distance decimals).
    int32_t decimals = 0;
    // Copied in by TripDirections::Build before each format; the formatters do not read it.
    uint8_t reportFlag = 0;

protected:
    // The stop line of a formatter (with its spacer): the origin (kind 0, the trip's first leg), a
    // waypoint (1) or the destination (2) reached at maneuver index, with the trip distance in this many
    // decimals and the trip time; the time in single precision where singleTime is set. Nothing
    // without a trip or when the maneuver names a leg the trip lacks.
    void AddStopLine(ManeuverList& list, int32_t kind, int32_t index, int32_t distanceDecimals, bool singleTime);
    // Replaces the header by the one line of column titles both formatters show.
    void AddColumnTitles();
    // Appends a drive line placed on the maneuver's step box and stamps its index into the maneuver.
    void AddDriveLine(Maneuver& m, const char16_t* text);
    // The square a heading line of the maneuver is placed on.
    static void HeadingSquare(const Maneuver& m, RectPoint& low, RectPoint& high);
    // The step box of a maneuver as a line's corners (none for a maneuver never given one).
    static void StepBox(const Maneuver& m, RectPoint& low, RectPoint& high);

    OwnedPtrArray<ReportTextItem>* List(int32_t list);
    const OwnedPtrArray<ReportTextItem>* List(int32_t list) const;
    // The trip's language object, or the program's.
    Language* LanguageObject() const;

    OwnedPtrArray<ReportTextItem> m_header{kGrowBy};
    OwnedPtrArray<ReportTextItem> m_body{kGrowBy};

private:
    CTrip* m_trip;
    int32_t m_canada = 0;
    int32_t m_mexico = 0;
};

// ---- what the stop lines ask of the modules that lie below the trip's ----
// The text shown for a stop (name, else address, else city and state) into out (units characters,
// terminated), installed by the StopMgr module; without it the stop's name is shown.
using DirectionsStopNameFunction = void (*)(const StopRecord* stop, char16_t* out, int32_t units);
// The rectangle about the first segment of a leg (last 0) or its last (last 1), installed by the GPS
// module; without it the stop lines have no place on the map.
using DirectionsLegBoundsFunction = void (*)(RouteLeg* leg, int last, Rect* out);
// Null removes the function.
void Directions_SetStopNameFunction(DirectionsStopNameFunction function);
void Directions_SetLegBoundsFunction(DirectionsLegBoundsFunction function);
void Directions_GetStopName(const StopRecord* stop, char16_t* out, int32_t units);
Rect Directions_GetLegBounds(RouteLeg* leg, int last);
