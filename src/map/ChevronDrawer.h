// The vehicle chevron: a sprite that shows where guidance puts the vehicle, a chevron image turned to
// its heading (or a direction-less one while it stands) over a ring image, and a chevron for every
// position SDK client programs posted. In straight-line mode it also draws a dashed line from the
// vehicle to the destination. A second look, the custom one (images "mapviewer_..."), has a ring of
// 16 frames in a horizontal strip that animates while the vehicle moves.
//
// The drawer reads guidance through a ChevronSource (ChevronSource.h) that the guidance module's
// drawer factory ("Chevron" under the module name "guidance") gives it; without one it draws nothing.
//
// Images: "%schevron_%02d_3d" / "_2d" (sector 01-36), "%schevron_ring" / "_ring_2d", "%schevron_00_3d"
// / "_2d" for the standing chevron, "mapviewer_chevron_ring_2d" under a standing custom chevron; "%s"
// is the look's prefix. Style "RouteDashed" for the straight line.
//
// Threads: Draw runs on the thread that draws the map, the setters and AnimateStep on the UI thread;
// the look, the animation switch and the frame counter are atomic words, and each chevron is drawn
// from one reading of the look, its ring frame kept inside that look's strip.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "map/ChevronSource.h"
#include "map/SpriteDrawer.h"

struct ImageRef;

class ChevronDrawer : public SpriteDrawer {
public:
    static constexpr const char* kName = "Chevron";
    static constexpr const char* kModuleName = "guidance";
    static constexpr const char* kCustomPrefix = "mapviewer_";
    static constexpr const char* kLineStyle = "RouteDashed";
    static constexpr const char* kSettingsSection = "User Settings";
    static constexpr const char* kCustomKey = "CustomChevron";
    static constexpr int32_t kCustomFrames = 16;
    static constexpr int32_t kCustomRestingFrame = 8;
    static constexpr int32_t kImageNameChars = 63;

    // Applies the saved look (User Settings\CustomChevron). The source is not owned and may be null.
    explicit ChevronDrawer(ChevronSource* source = nullptr);

    void SetSource(ChevronSource* source) { m_source = source; }

    // The straight line, the vehicle and the SDK positions; 0.
    int Draw(MapContext* context) override;
    // One animation tick: the next ring frame while the animation runs (1), else 0.
    int AnimateStep() override;

    // The record drawn where guidance matched it, or where the GPS put it; nothing outside the view.
    void DrawVehicle(MapContext* context, const ChevronScene& scene, const ChevronPosition& record);
    // The ring and the chevron of the sector of the heading, centred on the world point.
    void DrawMovingChevron(MapContext* context, double heading, GeoPoint point);
    void DrawStandingChevron(MapContext* context, GeoPoint point);
    // A client's position in view: moving above the threshold speed (mph), else standing.
    void DrawSdkPosition(MapContext* context, const ChevronSdkPosition& position, double threshold);

    // 1 the custom look, anything else the standard one; saved. 0.
    int SetCustomChevron(int32_t value);
    // Switches the ring animation; nothing when unchanged.
    void SetChevronAnimation(bool on);
    // The height of the standing chevron image of the view's kind, 0 without the image.
    int32_t GetChevronHeight();

    // The sector 0..35 of a vehicle heading on a view heading (0 points up the screen, each step 10
    // degrees more of view heading over vehicle heading). Headings outside 0..360 wrap; not-a-number
    // counts as 0.
    static int32_t ChevronSector(double viewHeading, double vehicleHeading);

    int32_t CustomChevron() const { return m_custom.load(std::memory_order_relaxed); }
    bool Animating() const { return m_animating.load(std::memory_order_relaxed); }
    int32_t CurrentFrame() const { return m_frame.load(std::memory_order_relaxed); }
    // The look's image prefix, ring frames and the frame shown while the animation is off.
    const char* Prefix() const { return CustomChevron() == 1 ? kCustomPrefix : ""; }
    int32_t FrameCount() const { return CustomChevron() == 1 ? kCustomFrames : 1; }
    int32_t RestingFrame() const { return CustomChevron() == 1 ? kCustomRestingFrame : 0; }
    // The custom ring is a horizontal strip of FrameCount frames.
    bool FrameStrip() const { return CustomChevron() == 1; }

    // The screen point of the last chevron drawn (frame thread's; for tools and tests), false before.
    bool LastDrawn(GeoPoint* out) const {
        if (out) *out = m_lastDrawn;
        return m_drewChevron;
    }

protected:
    // Through the image cache; tests hand their own.
    virtual ImageRef* FindImage(const char* name);
    // The part source of the image with its top-left corner at the point.
    virtual void PaintImage(MapContext* context, RectPoint at, ImageRef* image, const Rect& source);
    // The straight line in its style, clipped to the screen.
    virtual void PaintLine(MapContext* context, GeoPoint from, GeoPoint to);

private:
    // The view's kind of image name: "<prefix><stem>_3d" or "_2d".
    ImageRef* FindLookImage(MapContext* context, const char* prefix, const char* stem);
    // The ring frame of the look and then the chevron, both centred on the screen point.
    void DrawRingAndChevron(MapContext* context, GeoPoint screen, int32_t custom, ImageRef* ring, ImageRef* chevron);
    bool InView(MapContext* context, GeoPoint point) const;
    // The world point on the screen the sprite draws on (the view's origin added); false off it.
    bool ToScreen(GeoPoint world, GeoPoint* screen) const;
    bool IsMatched(const ChevronScene& scene, const ChevronPosition& record) const {
        return record.onMatchedLink && scene.routeGuidance;
    }
    bool Tilted(MapContext* context) const;

    ChevronSource* m_source;
    std::atomic<bool> m_animating{false};
    std::atomic<int32_t> m_custom{0};
    std::atomic<int32_t> m_frame{0};
    GeoPoint m_lastDrawn = {0, 0};
    bool m_drewChevron = false;
};

// The map's "Chevron" drawer: -1001, -1007 or -1011 (Map_GetDrawer) when missing, else as below.
// Map_SetCustomChevron: the look set, nothing when missing.
int Map_SetCustomChevron(int32_t mapId, int32_t value);
// The saved look (0 without a settings store).
int32_t Map_GetCustomChevron(int32_t mapId);
// 0; the ring animation switched.
int Map_SetChevronAnimation(int32_t mapId, int32_t on);
class MapModule;
int MapControl_SetCustomChevron(MapModule& module, int32_t mapId, int32_t value);
int32_t MapControl_GetCustomChevron(MapModule& module, int32_t mapId);
int MapControl_SetChevronAnimation(MapModule& module, int32_t mapId, int32_t on);
