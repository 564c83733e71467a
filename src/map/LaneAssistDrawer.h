// The junction picture ("LaneAssist"): a fixed perspective scene of the road ahead at the next junction
// (sky, road edges, trees, guard rails), the road splitting into two or three branches with a divider
// image between them, each branch's lane markings, an arrow in each lane of the branch the route takes
// and, with User Settings\DrawLaneNumbers, the lane numbers. It reads no map geometry: its one input is
// the junction guidance publishes (LaneAssistSource.h), and it fills its view, a map of its own.
//
// Images: "lumivra_sky", "road_edge_straight" (both needed: without them the frame is cancelled),
// "lumivra_trees", "guard_rail_1", dividers "%d_lane_single_%d" / "%d_lane_double_%d". Styles:
// "LumivraArrow", "LumivraIgnoreArrow", "LaneNumberBoxBlack", "LaneNumberBoxRed"; "ToolTip" for the
// debug label (LaneAssistDebug\FabricateJunctions). Log records go under "laneassistdrawer". Two
// temporary surfaces live only during a draw: the lane mask and, when the scene is scaled, the scene;
// so do the mirrored copies of images.
//
// Threads: everything runs on the thread that draws the map.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "map/LaneAssistLayout.h"
#include "map/LaneAssistSource.h"
#include "map/MapDrawer.h"

class Surface;
struct ImageRef;

class LaneAssistDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "LaneAssist";
    static constexpr const char* kLogName = "laneassistdrawer";
    static constexpr const char* kSkyImage = "lumivra_sky";
    static constexpr const char* kEdgeImage = "road_edge_straight";
    static constexpr const char* kTreesImage = "lumivra_trees";
    static constexpr const char* kRailImage = "guard_rail_1";
    static constexpr const char* kArrowStyle = "LumivraArrow";
    static constexpr const char* kIgnoreArrowStyle = "LumivraIgnoreArrow";
    static constexpr const char* kNumberBlackStyle = "LaneNumberBoxBlack";
    static constexpr const char* kNumberRedStyle = "LaneNumberBoxRed";
    static constexpr const char* kSettingsSection = "User Settings";
    static constexpr const char* kLaneNumbersKey = "DrawLaneNumbers";
    static constexpr const char* kDebugSection = "LaneAssistDebug";
    static constexpr const char* kFabricateKey = "FabricateJunctions";
    static constexpr uint32_t kMarkingColour = 0xD9D9D9;
    static constexpr uint32_t kMaskOn = 0xFFFFFF;
    static constexpr uint32_t kMaskOff = 0x000000;
    static constexpr int32_t kNumberBoxY = 231;   // px, the approach numbers' row
    static constexpr int32_t kNumberBoxHalf = 12; // px
    static constexpr int32_t kNoBranch = 255;

    // What the display gives the layout and the markings.
    struct Display {
        int32_t layoutClass = 0;
        int32_t screenFamily = 0;
        bool doubled = false;
    };

    // source null: the one Map_SetLaneAssistSource set, read at each draw.
    explicit LaneAssistDrawer(LaneAssistSource* source = nullptr) : m_source(source) {}
    ~LaneAssistDrawer() override;

    // Lays the scene out when the view's size changed; 1 (the frame cancelled) while the sky or the
    // road-edge image is missing.
    int BeginDraw() override;
    void OnStylesChanged() override { LoadStyles(); }
    void LoadStyles();
    int PrepareDraw(MapContext* /*context*/) override { return 0; }
    // The picture of the junction ahead, nothing when it did not change since the last draw; 0.
    int Draw(MapContext* context) override;

    const laneassist::Layout& GetLayout() const { return m_layout; }
    bool LaidOut() const { return m_laidOut; }
    int32_t LastTaken() const { return m_lastTaken; }
    // How many draws painted (a skipped one does not count).
    int32_t PaintCount() const { return m_paints; }

protected:
    // Seams the tests replace: images through the image cache (a lent handle), the display through
    // the surface manager, surfaces through the surface manager, settings through the user store and
    // the log through the log manager.
    virtual ImageRef* FindImage(const char* name, bool mirrored);
    virtual Display ReadDisplay();
    virtual int32_t ScalePixels(int32_t length);
    virtual Surface* MakeSurface(int32_t width, int32_t height);
    virtual int32_t ReadSetting(const char* section, const char* key);
    virtual void Log(uint32_t level, const char* text);

private:
    struct DrawnBranch {
        const LaneAssistBranch* branch;
        int32_t index; // in the junction's list
        int32_t side;  // 0 left, 1 middle, 2 right
        int32_t first;
        int32_t count;
    };

    bool Skip(const LaneAssistJunction& junction) const;
    void DrawBackground(MapContext* context);
    // The scene surface (when scaled) stretched onto the target.
    void ShowScene(Surface* target);
    void DrawDivider(MapContext* context, Surface* target, int32_t ratio, bool doubleForm, bool mirrorAt100);
    void DrawLanes(MapContext* context, Surface* target, const LaneAssistJunction& junction);
    void DrawBranch(MapContext* context, Surface* target, const LaneAssistJunction& junction,
                    const DrawnBranch& drawn, int32_t total);
    void DrawMarkings(Surface* mask, const DrawnBranch& drawn, int32_t d, RectPoint tip);
    void DrawArrows(Surface* mask, const DrawnBranch& drawn, int32_t d, RectPoint tip);
    void DrawLaneNumbers(MapContext* context, const LaneAssistJunction& junction, const DrawnBranch& drawn,
                         int32_t d, RectPoint tip);
    void NumberBox(MapContext* context, int32_t cx, int32_t cy, int32_t number, bool black);
    void DrawDebugLabel(MapContext* context, const LaneAssistJunction& junction);
    // The colour painted onto the target where the mask is white.
    void PaintThroughMask(Surface* target, uint32_t colour);
    Surface* Temporary(Surface** slot, int32_t width, int32_t height);
    void ReleaseTemporaries();
    void Logf(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    LaneAssistSource* m_source;
    laneassist::Layout m_layout;
    bool m_laidOut = false;
    int32_t m_width = -1, m_height = -1; // the size laid out
    int32_t m_skyHeight = 0, m_edgeHeight = 0;
    int32_t m_layoutClass = 0;
    bool m_redraw = false;
    bool m_twoBranches = false; // the junction being drawn
    int32_t m_arrowStyle = -1, m_ignoreArrowStyle = -1, m_numberBlackStyle = -1, m_numberRedStyle = -1;
    uint32_t m_lastGrid = LaneAssistJunction::kNoGrid;
    uint16_t m_lastLink = LaneAssistJunction::kNoLink;
    int32_t m_lastTaken = kNoBranch;
    std::shared_ptr<const LaneAssistJunction> m_lastJunction;
    Surface* m_mask = nullptr;
    Surface* m_scene = nullptr;
    struct MirroredImage {
        ImageRef* source; // lent by the cache
        ImageRef* copy;   // ours, released with the temporaries
    };
    std::vector<MirroredImage> m_mirrored;
    std::vector<uint8_t> m_approachNumbers;
    int32_t m_paints = 0;
};
