// The map's tool tip: a bubble with one line of text and a pointer at the item it names, drawn over the
// finished map. The bubble opens upward from an anchor in the lower half of the view and downward from
// one in the upper half, and is kept inside the view's right edge. Zooming, resizing, changing the mouse
// mode and a tap on the map hide it.
//
// The bubble is drawn once per Show into a bitmap as wide as the view, with a mask of the same size
// that holds only the bubble and its pointer; each sprite pass blends the bitmap through the mask at
// the tip's current transparency. While shown the tip runs the sprites' animation timer: with
// "Features\ToolTipAnimate" at 20 ticks a second to fade in, without it at one tick a second to hide
// itself at the 8th tick (unless told to stay).
//
// Threads: Show and the setters on the UI thread, Draw on the thread that draws the view, AnimateStep
// on the UI thread; no locks (as the other sprites).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "map/SpriteDrawer.h"

class Surface;

class ToolTipDrawer : public SpriteDrawer {
public:
    static constexpr const char* kName = "ToolTip";
    static constexpr const char* kStyleName = "ToolTip";
    static constexpr const char* kAltStyleName = "ToolTip_Alt";
    // A tap on the bubble is a hit only when the caller asks for this kind and the tip was shown with
    // the tappable flag.
    static constexpr uint32_t kHitKind = 0x80000;
    static constexpr int32_t kFlagTappable = 8;
    // Base-layout pixels: the pointer's length and the rows of the pointer inside the box (scaled
    // vertically), the space around the text and the gap kept to the view's edges (horizontally).
    static constexpr int32_t kPointer = 16;
    static constexpr int32_t kPointerOverlap = 4;
    static constexpr int32_t kInnerSpace = 10;
    static constexpr int32_t kEdgeMargin = 2;
    // Ticks a second of the animation timer while fading in, and while waiting to hide.
    static constexpr int32_t kFadeTicksPerSecond = 20;
    static constexpr int32_t kWaitTicksPerSecond = 1;
    // The tip stays for this many one-second ticks and hides at the next.
    static constexpr int32_t kKeepTicks = 7;
    // Fading in: the fade value grows by the quick factor while the tip is mostly opaque, else by the
    // slow one, until it passes kFadeEnd.
    static constexpr double kFadeQuick = 1.35;
    static constexpr double kFadeSlow = 1.045;
    static constexpr int32_t kQuickBelowTransparency = 160;
    static constexpr double kFadeEnd = 254.0;
    static constexpr uint32_t kMaskOn = 0xFFFFFF;
    static constexpr uint32_t kMaskOff = 0x000000;

    ToolTipDrawer();
    ~ToolTipDrawer() override;

    // Empties the text and clears the alternative look first; show 0 hides the tip, show with a text
    // shows it at the screen point (the view's screen origin included) and starts the timer; a show
    // without text does nothing more. 0.
    int Show(int32_t show, int32_t x, int32_t y, const char* text, int32_t flags);
    // What a tap on the map does: text, alternative look and visibility cleared, the timer stopped.
    void Hide();

    void OnStylesChanged() override;
    int Draw(MapContext* context) override;
    // One tick of the timer: non-zero when the sprites must be drawn again (the tip faded a step, or
    // went away). The timer is stopped when the fade is done or the tip hid itself.
    int AnimateStep() override;
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;

    // 1 while the bubble must be drawn again into its bitmap (after Show).
    int Animate() const { return m_changed ? 1 : 0; }
    void SetAutoHide(bool on) { m_autoHide = on; }
    void SetAnimated(bool on) { m_animate = on; }
    void SetAlternativeStyle(bool on) { m_altStyle = on; }

    int32_t X() const { return m_x; }
    int32_t Y() const { return m_y; }
    int32_t Flags() const { return m_flags; }
    const CWideString& Text() const { return m_text; }
    bool Shown() const { return IsVisible() && !m_text.IsEmpty(); }
    bool Animating() const { return AnimationRunning(); }
    bool AutoHide() const { return m_autoHide; }
    int32_t TickCount() const { return m_ticks; }
    double Fade() const { return m_fade; }
    // 0 opaque to 255 clear.
    int32_t Transparency() const { return m_transparency; }
    // The bubble and its pointer, relative to the view (the hit area); the bitmap's band is the view's
    // width at the same rows.
    const Rect& BubbleRect() const { return m_bubble; }
    Surface* Bitmap() const { return m_bitmap; }
    Surface* Mask() const { return m_mask; }

protected:
    // The bitmaps; tests may count or refuse them.
    virtual Surface* MakeSurface(int32_t width, int32_t height);
    virtual int32_t ScaleX(int32_t length);
    virtual int32_t ScaleY(int32_t length);

private:
    // The bubble into the bitmap and the mask for a view of the size; false when nothing can be drawn.
    bool Render(MapContext* context, int32_t viewWidth, int32_t viewHeight, int32_t originX, int32_t originY);
    bool EnsureSurfaces(int32_t width, int32_t height);
    void FreeSurfaces();

    CWideString m_text;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_flags = 0;
    bool m_changed = false;
    bool m_altStyle = false;
    bool m_animate = false;
    bool m_autoHide = true;
    int32_t m_ticks = 0;
    double m_fade = 1.0;
    int32_t m_transparency = 0;
    int32_t m_style = -1;
    int32_t m_altStyleIndex = -1;
    Rect m_bubble = {0, 0, 0, 0};
    // The band of the bitmap: its top row relative to the view.
    int32_t m_bandTop = 0;
    int32_t m_bandHeight = 0;
    Surface* m_bitmap = nullptr; // owned
    Surface* m_mask = nullptr;   // owned
};
