// What lies on a chosen street: every road link of it (one StreetLinkRecord each, with its number
// ranges, postcodes, cross streets and place text) and the rows the house-number and cross-street
// steps of address entry offer: rows for a typed house number (the ranges that hold it, else the
// nearest numbers), the street's parts in each postcode area, or one row per link with the street
// that crosses it. Each row becomes a display text and a finished StopRecord placed on its link.
//
// The request is the street choice of the type-ahead (StreetSearchJob::GetChoice); the engine copies
// what it needs when it is made and reads the grids, names and place indexes through the sources it
// is given (null members: the modules').
//
// Threads: none of its own and no lock; it is made and asked on the thread of the list source that
// owns it. Bad map data (unsorted or out-of-range Admin Link Range rows, indexes past their tables,
// ranges given downwards) reads as default rows or is put in order; every walk ends.
#pragma once

#include <cstdint>
#include <string>

#include "dqorutil/CDynArray.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/PlaceText.h"

// The street the engine is built for.
using StreetDetailRequest = StreetChoice;

namespace StreetDetailFlags {
constexpr uint16_t kExact = 0x01;      // in a side range with that side's parity
constexpr uint16_t kWrongParity = 0x02; // in the overall range, no side of its parity
constexpr uint16_t kNearest = 0x04;     // a nearest-number row
constexpr uint16_t kInPlace = 0x10;     // the link lies in the requested place
constexpr uint16_t kArea = 0x20;        // the street as a whole in one postcode area
} // namespace StreetDetailFlags

namespace StreetDetailLimits {
constexpr uint32_t kCrossStreets = 6;
constexpr uint32_t kLinksPerNode = 3;
constexpr uint32_t kPostcodeBytes = 9;
constexpr uint32_t kRowsGrowBy = 50;
constexpr uint32_t kRecordsGrowBy = 25;
// Percent of a link position, 1/10000 of its length.
constexpr int32_t kFullPercent = 10000;
constexpr int32_t kMidPercent = 5000;
// Squared micro-degrees a postcode point's links must pass within.
constexpr double kPostcodeNearSquared = 5000000.0;
// The jurisdictions whose links take their place from the postcode look-up.
constexpr int32_t kPostcodeJurisdictions[] = {223, 99};
// Miles beyond the requested place's size within which a link reads "Near <City>".
constexpr double kNearMiles = 2.0;
constexpr int32_t kStreetNameBytes = 63;
constexpr int32_t kCrossNameBytes = 127;
constexpr int32_t kAddressChars = 63;
constexpr uint16_t kTypeOnRoad = 4;
constexpr uint16_t kTypeSnapped = 9;
constexpr uint16_t kTypePostcodePoint = 8;
// The end-above search starts here.
constexpr uint32_t kNoEndAbove = 2147483647u;
} // namespace StreetDetailLimits

struct StreetCrossEntry {
    uint8_t atStart = 0; // 1: meets the link at its start node, 0 at its end node
    std::string plainName;
    std::string displayName;
};

struct StreetLinkRecord {
    uint32_t gridId = 0;
    uint16_t link = 0;
    uint16_t flags = 0;
    uint32_t distance = 0; // Manhattan micro-degrees from the request's point
    char leftPostcode[StreetDetailLimits::kPostcodeBytes + 1] = {};
    char rightPostcode[StreetDetailLimits::kPostcodeBytes + 1] = {};
    uint32_t lowest = 0, highest = 0;
    uint32_t leftLowest = 0, leftHighest = 0;
    uint32_t rightLowest = 0, rightHighest = 0;
    uint8_t reversed = 0;
    uint8_t crossCount = 0;
    StreetCrossEntry cross[StreetDetailLimits::kCrossStreets];
    std::string streetName;
    std::string placeText;
    char state[4] = {};

    // The left postcode, or the right one when the left is empty or sorts after a non-empty right one.
    const char* EffectivePostcode() const;
    bool HasPostcode() const { return leftPostcode[0] != 0 || rightPostcode[0] != 0; }
};

struct StreetDetailRow {
    const StreetLinkRecord* record = nullptr;
    uint16_t flags = 0;
    uint32_t side = 0; // 0 none, 1 left, 2 right, 3 both
    uint8_t cross = 0; // 0x80 | cross entry, or 0
    uint32_t lowest = 0, highest = 0;
    uint8_t reversed = 0;

    static constexpr uint8_t kCrossMarker = 0x80;
    bool HasRange() const { return lowest != 0 || highest != 0; }
    bool IsArea() const { return (flags & StreetDetailFlags::kArea) != 0; }
    // The cross entry the row carries, -1 for none.
    int32_t CrossIndex() const { return (cross & kCrossMarker) ? int32_t(cross & 0x7F) : -1; }
    // The postcode of the row's side: left unless side 2; the right one when that is empty, or for side 0
    // when the left sorts after a non-empty right one. Empty without a record.
    const char* SidePostcode() const;
};

// 4 outside the record's overall range; else 2, or 1 in a side range with the parity of one of that
// side's ends (side 1 left, 2 right, 3 both); the record's 0x10 flag is copied into the answer.
uint32_t HouseNumberMatch(uint32_t number, const StreetLinkRecord& record, uint32_t* side);
// The number brought into the row: its lowest at or below it, its highest at or above it, the number
// itself unless the row is of the wrong-parity class; else the closer valid number between the sides
// (right lowest, or left lowest, on ties), else the number minus one.
uint32_t ClampHouseNumber(const StreetDetailRow& row, uint32_t number);

// The orders of the engine (negative, 0, positive).
int CompareLinkRecordGrid(const StreetLinkRecord& a, const StreetLinkRecord& b);
int CompareLinkRecord(const StreetLinkRecord& a, const StreetLinkRecord& b);
int CompareDetailRow(const StreetDetailRow& a, const StreetDetailRow& b);
// 8-bit texts with absent or empty ones first.
int CompareDetailText(const char* a, const char* b);

class StreetDetail {
public:
    static constexpr int32_t kHouseNumberMode = 0;
    static constexpr int32_t kIntersectionMode = 1;

    StreetDetail(const StreetDetailRequest& request, int32_t mode, const GeoPlaceSources& sources = {});
    ~StreetDetail();
    StreetDetail(const StreetDetail&) = delete;
    StreetDetail& operator=(const StreetDetail&) = delete;

    // The link records of the street; their count.
    uint32_t Build();
    // The rows for a typed number (0: none); their count.
    uint32_t BuildRows(uint32_t number);
    // The display text (UTF-8, may be null) and the stop (may be null) of row i; crossIndex -1: the
    // row's own cross marker. 1, or 0 for a row out of range.
    int MakeStop(uint32_t i, std::string* text, StopRecord* stop, int32_t crossIndex = -1) const;
    std::string FormatRange(const StreetDetailRow& row) const;

    uint32_t RowCount() const { return m_rows.Count(); }
    const StreetDetailRow& Row(uint32_t i) const { return m_rows.AtOrDefault(i); }
    uint32_t RecordCount() const { return m_records.Count(); }
    const StreetLinkRecord* Record(uint32_t i) const { return m_records.GetAt(i); }
    int32_t Mode() const { return m_mode; }
    // The country index that orders number and street in an address; the sources the engine reads.
    int32_t Country() const { return m_country; }
    const GeoPlaceSources& Sources() const { return m_sources; }

    struct Tables;

private:
    void CollectLinks(const StreetSegment& piece, Tables& t, int32_t first, int32_t count);
    void FindCrossStreets();
    void FillPlaceTexts();
    void AddAreaRows(const StreetDetailRow& selected);
    void SortAndClean();
    uint32_t AddRow(const StreetDetailRow& row);
    bool InRequestedPlaceName(const char* city, const char* state, const char* county, int32_t x, int32_t y) const;

    uint32_t m_number = 0;
    CDynArray<StreetDetailRow> m_rows{StreetDetailLimits::kRowsGrowBy};
    CDynArray<StreetSegment> m_pieces{StreetSearch::kSmallGrowBy};
    CDynArray<uint32_t> m_areas{StreetSearch::kSmallGrowBy};
    uint8_t m_restrictToAreas = 0;
    std::string m_street;
    int32_t m_country = 0;
    CDynArray<PostcodeText> m_postcodes{StreetSearch::kSmallGrowBy};
    StopRecord m_requestStop{};
    StopRecord m_stop{};
    OwnedPtrArray<StreetLinkRecord> m_records{StreetDetailLimits::kRecordsGrowBy};
    int32_t m_mode = kHouseNumberMode;
    int32_t m_stateCode = 0;
    GeoPlaceSources m_sources;
    // Texts of the request's place, UTF-8.
    std::string m_city, m_state, m_county, m_zip;
};
