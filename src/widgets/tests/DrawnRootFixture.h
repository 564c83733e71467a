// A GUI root that draws onto the engine's test surface manager on a window of the test's size, with the
// system's DejaVu font as the skin's fonts: for tests that look at the pixels widgets draw.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "UICfgFixture.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/Surface.h"
#include "grfxengine/tests/SurfaceMgrTestRig.h"
#include "widgets/GuiRoot.h"

namespace uitest {

class DrawnRootTest : public UICfgTest {
protected:
    static constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    DrawnRootTest(int32_t width, int32_t height) : m_width(width), m_height(height), m_window(width, height) {
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        // The fonts of the skin, before the display opens.
        m_dir.Write("skin/keep", "");
        EXPECT_EQ(symlink(kDejaVu, m_dir.File("skin/trovela.cia").c_str()), 0);
        Config_SetUserString("Directories", "SkinDir", "/skin/");
        m_mgr.threadFrames = false;
        EXPECT_EQ(m_mgr.OpenDisplay(m_window.handle, nullptr, 0), 0);
    }
    ~DrawnRootTest() override { DeleteRoot(); }

    void DeleteRoot() {
        HeapDelete(m_root);
        m_root = nullptr;
    }
    uint16_t Pixel(int32_t x, int32_t y) { return *m_root->DrawingSurface()->PixelAddress(x, y); }
    // The root's surface row by row (RGB565), as the gallery takes it.
    std::vector<uint16_t> Pixels() {
        std::vector<uint16_t> pixels(size_t(m_width) * size_t(m_height));
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x)
                pixels[size_t(y) * size_t(m_width) + size_t(x)] = Pixel(x, y);
        return pixels;
    }

    int32_t m_width;
    int32_t m_height;
    mgrtest::TestWindow m_window;
    mgrtest::TestSurfaceMgr m_mgr;
    GuiRoot* m_root = nullptr;
};

} // namespace uitest
