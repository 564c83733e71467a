// Two diagnostic layers a map configuration can add by name.
//
// "ZoomInfo" writes the view's zoom state and centre into two boxed lines in the top-left corner: the
// tool for tuning zoom-dependent settings, since every drawer decides by these values what it shows.
//
// "StopCluster" draws clusters of stops as labelled boxes from a list it owns. Nothing in the program
// fills that list (AddCluster is there for tests and tools), so it normally draws only its children.
//
// Threads: both draw on the map's drawing thread; the cluster list is changed only while the map does
// not draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/Rect.h"
#include "grfxengine/DrawStyle.h"
#include "map/MapDrawer.h"

class ZoomInfoDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "ZoomInfo";
    static constexpr const char* kStyleName = "ToolTip";
    static constexpr int32_t kDiagonalUnit = 100;
    static constexpr int32_t kFirstLineY = 75; // pixels
    // The second line starts this far below the first line's text height.
    static constexpr int32_t kSecondLineGap = 83;
    static constexpr int32_t kBoxPadding = 5;
    static constexpr int32_t kTextInset = 5;
    static constexpr int32_t kTextDrop = 3;
    static constexpr uint32_t kTextPlacement = 5; // top-left anchored
    static constexpr uint32_t kLineChars = 63;

    // Captures the frame's values; 0.
    int BeginDraw() override;
    void OnStylesChanged() override;
    int Draw(MapContext* context) override;
    // The first line's text, at most kLineChars characters.
    static void FormatZoomLine(int32_t zoom, int32_t detail, int32_t diagonal, uint32_t gridLevel, char* out,
                               size_t size);
    // One line with its box at y; the box drawn, in pixels.
    Rect DrawBoxedLine(MapContext* context, const char* text, int32_t y);

    int32_t ZoomLevel() const { return m_zoom; }
    int32_t DetailLevel() const { return m_detail; }
    int32_t Diagonal() const { return m_diagonal; }
    // The texts and boxes of the last Draw (empty before one).
    const std::string& Text(int line) const { return m_text[line == 0 ? 0 : 1]; }
    const Rect& Box(int line) const { return m_box[line == 0 ? 0 : 1]; }

private:
    int32_t m_zoom = 0;
    int32_t m_detail = 0;
    int32_t m_diagonal = 0;
    int32_t m_style = -1;
    bool m_styleRead = false;
    bool m_showZoom = true;
    bool m_showCentre = true;
    std::string m_text[2];
    Rect m_box[2] = {};
};

struct StopClusterMember {
    int32_t number;
    GeoPoint point;
};

struct StopCluster {
    CDynArray<StopClusterMember> members;
    GeoPoint corner1{0, 0};
    GeoPoint corner2{0, 0};
    GeoPoint centre{0, 0}; // 0, 0: none
};

class StopClusterDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "StopCluster";
    static constexpr uint32_t kGrowBy = 8;
    static constexpr int32_t kMemberHalf = 200; // micro-degrees
    static constexpr int32_t kCentreHalf = 100;
    static constexpr uint32_t kLabelChars = 256;
    // The hit kind a tap inside a cluster's box reports.
    static constexpr uint32_t kHitKind = 1;

    StopClusterDrawer();

    // Takes the cluster; false without memory.
    bool AddCluster(StopCluster* cluster);
    uint32_t ClusterCount() const { return m_clusters.Count(); }

    // Each cluster's box and label, its members' boxes and numbers and its centre mark; then the
    // children. 0.
    int Draw(MapContext* context) override;
    // A hit (kind 1, the cluster's index in the second word) only when a cluster's box holds the point.
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;

protected:
    // Where the labels go; tests record them.
    virtual void DrawLabel(MapContext* context, GeoPoint at, const char* text);

private:
    OwnedPtrArray<StopCluster> m_clusters{kGrowBy};
    DrawStyle m_clusterStyle{};
    DrawStyle m_memberStyle{};
    DrawStyle m_centreStyle{};
};
