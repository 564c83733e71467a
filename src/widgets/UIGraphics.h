// What the widget framework takes from the graphics engine: the display's layout class, the scaling of
// base-layout lengths to the screen, and the image cache's room, load and trim. The engine answers by
// default; tests and tools install a stand-in so that documents and layouts can be read at any layout
// class and scale without a display.
//
// The installed object is read without a lock: it is installed before the framework is used and
// removed after.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class CWideString;

class UIGraphics {
public:
    virtual ~UIGraphics() = default;
    // 0 to 11.
    virtual int32_t LayoutClass() = 0;
    // A base-layout length (or coordinate) on the screen.
    virtual int32_t ScaleX(int32_t length) = 0;
    virtual int32_t ScaleY(int32_t length) = 0;
    // Whether the image cache would take more images now.
    virtual bool ImageRoom() = 0;
    // Loads the named image into the image cache (no state flags).
    virtual void LoadImage(const CWideString& name) = 0;
    // Trims the image cache to its keep share.
    virtual void TrimImages() = 0;
    // The image's width and height in the state flags (strip frame index); false when it is missing.
    virtual bool ImageSize(const CWideString& name, const struct DrawStyle* style, uint32_t flags, int32_t index,
                           int32_t* width, int32_t* height) = 0;
};

// The installed stand-in, or the graphics engine's.
UIGraphics& GetUIGraphics();
// The image cache's size of a picture, as the engine's answers it (false when it is missing).
bool ImageCacheSize(const CWideString& name, const struct DrawStyle* style, uint32_t flags, int32_t index,
                    int32_t* width, int32_t* height);
// Null puts the graphics engine back.
void SetUIGraphics(UIGraphics* graphics);

// The key suffix of a layout class: "_ls" for 1, "_sq" 2, "_ws" 3, 5 and 6, "_sp" 4, "_ef" 7, "_xw" 8,
// "_xt" 9, "_hv" 10, "_hl" 11; null for 0 and out-of-range classes.
const char16_t* LayoutSuffixOfClass(int32_t layoutClass);

// A stand-in with a fixed layout class and a scale in 64ths (64 is 1:1, rounded half up), which loads
// no image but counts the loads and trims.
class FixedUIGraphics : public UIGraphics {
public:
    explicit FixedUIGraphics(int32_t layoutClass = 0, int32_t scale64 = 64) : m_class(layoutClass), m_scale(scale64) {}
    int32_t LayoutClass() override { return m_class; }
    int32_t ScaleX(int32_t length) override { return Scale(length); }
    int32_t ScaleY(int32_t length) override { return Scale(length); }
    bool ImageRoom() override { return m_room; }
    void LoadImage(const CWideString& name) override;
    void TrimImages() override { ++m_trims; }
    // The sizes a test gives by image name (UTF-8); every other image is missing.
    bool ImageSize(const CWideString& name, const struct DrawStyle* style, uint32_t flags, int32_t index,
                   int32_t* width, int32_t* height) override;
    void SetImageSize(const std::string& name, int32_t width, int32_t height) { m_sizes[name] = {width, height}; }

    void SetLayoutClass(int32_t layoutClass) { m_class = layoutClass; }
    void SetScale(int32_t scale64) { m_scale = scale64; }
    void SetImageRoom(bool room) { m_room = room; }
    int32_t ImageLoads() const { return m_loads; }
    int32_t Trims() const { return m_trims; }

private:
    int32_t Scale(int32_t length) const;

    int32_t m_class;
    int32_t m_scale;
    bool m_room = true;
    // The worker loads while the test reads.
    std::atomic<int32_t> m_loads{0};
    std::atomic<int32_t> m_trims{0};
    std::map<std::string, std::pair<int32_t, int32_t>> m_sizes;
};
