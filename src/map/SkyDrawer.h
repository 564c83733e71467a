// The tilted map's sky: "Sky" draws the sky picture at the map's top, "Gradient" the horizon band
// directly below it. Each draws one picture named by its style ("Sky", "Horizon") of the view's sheet
// at a fixed screen point; a flat map (pitch up to 0.001) shows neither. The band's point is set when
// the view's resources load: below the picture "sk3", whose height the other drawers keep free too.
// Both run on the map's drawing thread.
#pragma once

#include <cstdint>

#include "map/MapDrawer.h"

struct ImageRef;

class PictureLayerDrawer : public MapDrawer {
public:
    int Draw(MapContext* context) override;
    void OnStylesChanged() override;

    int32_t X() const { return m_x; }
    int32_t Y() const { return m_y; }
    int32_t StyleIndex() const { return m_styleIndex; }
    // The last frame drew the picture.
    bool Drew() const { return m_drew; }

protected:
    explicit PictureLayerDrawer(const char* styleName) : m_styleName(styleName) {}
    // Through the image cache; tests hand their own.
    virtual ImageRef* FindImage(const char16_t* name);
    virtual bool ImageSize(const char16_t* name, int16_t* size);
    virtual void PaintImage(MapContext* context, int32_t x, int32_t y, ImageRef* image);

    int32_t m_x = 0;
    int32_t m_y = 0;

private:
    const char* m_styleName;
    int32_t m_styleIndex = -1;
    bool m_drew = false;
};

class SkyDrawer : public PictureLayerDrawer {
public:
    static constexpr const char* kName = "Sky";
    static constexpr const char* kStyleName = "Sky";
    SkyDrawer() : PictureLayerDrawer(kStyleName) {}
};

class GradientDrawer : public PictureLayerDrawer {
public:
    static constexpr const char* kName = "Gradient";
    static constexpr const char* kStyleName = "Horizon";
    // The sky picture the band goes under.
    static constexpr const char16_t* kSkyImage = u"sk3";
    GradientDrawer() : PictureLayerDrawer(kStyleName) {}
    void LoadResources(MapContext* context) override;
};
