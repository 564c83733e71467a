// Street names written along the roads. For every cached grid one StreetLabel per street name the grid
// holds, with one placement candidate per link bearing it, is built once; frame by frame each placed
// label stays on its segment while it still fits, a street gets one, two or three labels by the detail
// level, three texts are tried from the longest (the full name) to the shortest (the base name), and
// every label is checked against the view's label grid before it is drawn. The street the vehicle is
// on is not written. In 3D the font grows toward the bottom of the screen and labels near the horizon
// are left out.
//
// Threads: everything runs on the drawing thread inside the frame, with the link cache locked; the
// vehicle query is installed once by guidance (an atomic pointer).
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "map/MapDrawer.h"

class LinkCache;
class LinkCacheGrid;
class StreetLabel;
namespace linkcachefile {
class Reader;
class Writer;
} // namespace linkcachefile

// One placement of a street's name along one of its links.
struct LabelCandidate {
    static constexpr int8_t kFree = 3;    // not placed, free to place
    static constexpr int8_t kBlocked = 4; // waits for its timer
    static constexpr uint8_t kNoSegment = 255;
    static constexpr uint8_t kDefaultFont = 16;
    static constexpr uint16_t kNoLink = 8191;

    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the segment written along, clipped to the label area
    uint16_t link = kNoLink;
    int16_t length = 0; // clipped length of the best segment, -1 for none
    uint8_t segment = kNoSegment;
    uint8_t span = 1; // screen segments from `segment` the straight stretch written along covers
    uint8_t fontSize = kDefaultFont;
    int8_t state = kFree; // 0-2: placed with that text
    uint8_t timer = 0;
    StreetLabel* label = nullptr;
};

// One street name of one cached grid: the full name, the short-form name and the base name, and the
// candidates of the links that bear it. Reference-counted; the grid's label array owns one reference.
class StreetLabel {
public:
    static constexpr int32_t kTexts = 3;
    static constexpr uint32_t kCandidatesGrowBy = 8;

    // One reference, or null without memory.
    static StreetLabel* New(uint16_t nameIndex);
    int32_t AddRef() { return ++m_refs; }
    int32_t Release();

    // A new candidate of the link (state free, font 16, no segment), or null without memory.
    LabelCandidate* AddCandidate(uint16_t link);

    // The link cache file's form: no texts (they come back from the grid's name tables), placed count,
    // name index, candidate count and grow step, 16 bytes a candidate.
    void Write(linkcachefile::Writer& w) const;
    // A label read back, or null (the reader then failed) for counts past the bytes or candidates of
    // links the grid does not have.
    static StreetLabel* Read(linkcachefile::Reader& r, uint32_t linkCount);

    CWideString texts[kTexts];
    CDynArray<LabelCandidate*> candidates{kCandidatesGrowBy};
    uint16_t placedCount = 0;
    uint16_t nameIndex = 0;

private:
    explicit StreetLabel(uint16_t index) : nameIndex(index) {}
    ~StreetLabel();
    int32_t m_refs = 1;
};

// The vehicle's matched grid and link, as guidance knows them; false without a position.
using VehicleLinkQuery = bool (*)(uint32_t* gridId, uint32_t* link);
void Map_SetVehicleLinkQuery(VehicleLinkQuery query);

struct LinkLabelSources {
    LinkCache* cache = nullptr; // the Map module's when null
    int32_t lengthFactor = -1;  // "User Settings\LinkLabelMult" when negative
    int32_t skyHeight = -1;     // the height of "sky_day" when negative
};

class LinkLabelDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "LinkLabel";
    static constexpr uint32_t kFeatureBits = 0x3; // the road network and the street names
    static constexpr int32_t kLevels = 13;
    static constexpr uint8_t kTimerFrames = 20;
    static constexpr int32_t kSkipFrames = 20;
    static constexpr int32_t kMinLabelDetail = 6;   // 2D: labels above this detail
    static constexpr int32_t kMinLabelZoom = 9;     // 2D: and above this zoom step (band + offset)
    static constexpr int32_t kLocalClassDetail = 7; // 2D: class 8 gets labels above this detail
    static constexpr uint8_t kLocalClass = 8;
    static constexpr int32_t kAreaMarginPx = 10;
    static constexpr int32_t kReservePx = 16;
    // A name is written along a straight stretch of its road: screen points at most this far from the
    // stretch's chord count as straight (unscaled pixels).
    static constexpr int32_t kStraightPx = 2;

    LinkLabelDrawer();
    explicit LinkLabelDrawer(const LinkLabelSources& sources);
    ~LinkLabelDrawer() override;

    void InitViewMask() override { SetViewMask(kFeatureBits); }
    void FreeCaches() override;
    void OnStylesChanged() override;
    void LoadResources(MapContext* context) override;
    int BeginDraw() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;

    // The fit rule: a text of estimated width w fits a clipped length L when w > 0 and w x (factor for
    // the full name, else 10) < 10 L.
    bool Fits(int32_t width, int32_t variant, int64_t length) const;
    // The length a placed label's own segment counts with when its text k is tried again (current: a
    // bonus that keeps it; longer: a tenth less).
    static int64_t AdjustedLength(int64_t length, int32_t k, int32_t current);
    // The clipped length of a screen segment in the label area (0 or less: unusable); the clipped ends
    // into out.
    int64_t ClippedLength(GeoPoint a, GeoPoint b, int16_t out[4]) const;
    // The font of a label whose segment's mean y is y (the 3D bands; the detail's size in 2D).
    int32_t FontFor(int32_t y) const;

    int32_t LabelsPerStreet() const { return m_perStreet; }
    int32_t LengthFactor() const { return m_lengthFactor; }
    const Rect& LabelArea() const { return m_area; }
    int32_t SkipCountdown() const { return m_skipCountdown; }
    const CWideString& CurrentRoadName() const { return m_currentRoad; }
    // What the last frame wrote, in drawing order (the tools' figures): the street's full name, the text
    // written, its segment and font. Valid while the link cache keeps the grids.
    struct DrawnLabel {
        const CWideString* name;
        const CWideString* text;
        int16_t x0, y0, x1, y1;
        uint8_t fontSize;
    };
    uint32_t DrawnCount() const { return m_drawnLabels.Count(); }
    const CWideString& DrawnName(uint32_t i) const { return *m_drawnLabels[i].name; }
    const DrawnLabel& Drawn(uint32_t i) const { return m_drawnLabels[i]; }

private:
    struct DrawnEntry {
        uint32_t gridId;
        uint16_t nameIndex;
        uint16_t candidate;
    };
    bool Skipped();
    void UpdateFonts();
    void BuildLabels(LinkCacheGrid& grid);
    void FillTexts(LinkCacheGrid& grid);
    void PlaceStreet(LinkCacheGrid& grid, StreetLabel& label);
    bool Hidden(const LinkCacheGrid& grid, const LabelCandidate& c) const;
    int64_t SegmentLength(const LinkCacheGrid& grid, LabelCandidate& c, uint32_t segment,
                          int16_t out[4]) const;
    // The last screen point of the straight stretch of the link's screen line that starts at first.
    uint32_t StraightEnd(const GeoPoint* points, uint32_t first, uint32_t count) const;
    bool TryVariant(const LinkCacheGrid& grid, LabelCandidate& c, int32_t k);
    void Revalidate(LinkCacheGrid& grid, StreetLabel& label, uint32_t placedAtFront);
    void PlaceNew(LinkCacheGrid& grid, StreetLabel& label, int32_t wanted);
    void Keep(const LinkCacheGrid& grid, StreetLabel& label, uint32_t index);
    int32_t TextWidth(const StreetLabel& label, int32_t k, int32_t font) const;
    static void SetState(LabelCandidate& c, int8_t state);

    LinkLabelSources m_sources;
    LinkCache* m_cache = nullptr;
    MapContext* m_context = nullptr; // the frame's, for the text estimates
    int32_t m_styles2D[kLevels];
    int32_t m_fonts2D[kLevels] = {};
    int32_t m_styles3D[kLevels];
    int32_t m_fonts3D[kLevels] = {};
    int32_t m_perStreet = 1;
    int32_t m_lengthFactor = 14;
    int32_t m_skyHeight = 0;
    int32_t m_bandLimits[3] = {};
    int32_t m_bandFonts[4] = {};
    int64_t m_areaBottom2 = 0;
    int32_t m_fontSize = 16;
    bool m_fontsLoaded = false;
    int32_t m_detail = -1;
    int32_t m_zoom = -1;
    bool m_3d = false;
    bool m_changed = true;
    Rect m_area = {0, 0, 0, 0};
    int32_t m_skipCountdown = 0;
    int32_t m_reserve = kReservePx;
    uint32_t m_vehicleLink = LabelCandidate::kNoLink;
    uint32_t m_vehicleGrid = 0xFFFFFFFF;
    CDynArray<DrawnEntry> m_drawn{8};
    CWideString m_currentRoad;
    CDynArray<DrawnLabel> m_drawnLabels{8};
};
