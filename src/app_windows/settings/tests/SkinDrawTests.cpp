// A skin applied on a screen that draws: the open screen is rebuilt and its picture comes from the new
// skin's folder; the picture goes to the gallery.
#include <gtest/gtest.h>

#include <string>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "testsupport/ImageFixtures.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

using namespace uitest;

// The test's page document gives its rect as 120 by 160, so these two numbers and that text have
// to change together.
constexpr int32_t kScreenW = 120;
constexpr int32_t kScreenH = 160;

int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

std::string Picture(uint8_t r, uint8_t g, uint8_t b) {
    testsupport::PngSpec spec;
    spec.width = 16;
    spec.height = 16;
    // In the PNG format colour type 2 is plain RGB without a palette or alpha. Each pixel
    // therefore takes three bytes, and the 16 x 16 picture needs 256 of them, 768 bytes in all.
    spec.colourType = 2;
    for (int i = 0; i < 256; ++i)
        spec.rows.insert(spec.rows.end(), {r, g, b});
    const testsupport::Bytes png = testsupport::EncodePng(spec);
    return std::string(png.begin(), png.end());
}

class SkinDrawTest : public DrawnRootTest {
protected:
    SkinDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        // Both skins use the same file name with different colours, so a single pixel tells which
        // folder the picture came from.
        m_dir.Write("skin/tile.png", Picture(255, 0, 0));
        m_dir.Write("addon/skins/Night/skin/tile.png", Picture(0, 0, 255));
        Config_SetUserString("Directories", "GlobalAddonDir", "/addon/");
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    ~SkinDrawTest() override {
        // The root goes before the images and the display its widgets draw with, and the global
        // cache is emptied so that this test's tiles cannot turn up in a later one.
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(SkinDrawTest, ApplyingNightRedrawsTheOpenScreenWithItsPictures) {
    // The label's background names the tile without a folder or extension, which leaves the choice
    // of folder to the current skin. The list asks for its rows through "datasource", answered by
    // the callback above.
    WritePack({{"skinpage", "[this]\n\"rect\"=\"0 0 120 160\"\n[tile]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 16 16\"\n"
                            "\"background\"=\"tile\"\n[skinlist]\n\"widget\"=\"listbox\"\n\"rect\"=\"0 40 120 80\"\n"
                            "\"datasource\"=\"held\"\n[applyskin]\n\"widget\"=\"button\"\n\"rect\"=\"0 130 60 20\"\n"},
               {"error", "[this]\n"},
               {"guimain", std::string(kGuiMainDocument) + "[listbox]\n\"style\"=\"ListBox\"\n"}});
    Manager();
    ImageCache* cache = GetImageCache();
    ASSERT_NE(cache, nullptr);
    cache->ResetImageDirectories();
    cache->SetDisplayClass();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);
    QorWidget* page = m_root->ShowDialog(W(u"skinpage"), true);
    ASSERT_NE(page, nullptr);
    // The handlers are fetched by name and called directly, with the page for both arguments. This
    // works only after the two BindUIHandlers passes.
    m_root->GetUIFunction(W(u"PopulateSkinList"))(page, page);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    // The tile covers 0 to 16 both ways, so (8, 8) is well inside it. In RGB565 full red is 31 in
    // the top five bits: 31 << 11 = 0xF800.
    EXPECT_EQ(Pixel(8, 8), 0xF800) << "the default skin's red tile";
    // ApplySkin works on the list's selection, so the row is chosen first. The page pointer is not
    // used after the call, since applying rebuilds the open screen.
    page->FindChild(W(u"skinlist"), true)->SelectRowByText(W(u"Night"));
    m_root->GetUIFunction(W(u"ApplySkin"))(page, page);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    // Full blue is 31 in the low five bits, 0x001F.
    EXPECT_EQ(Pixel(8, 8), 0x001F) << "the Night skin's blue tile";
    testsupport::WriteGalleryRgb565("settings_skin_night.png", Pixels(), kScreenW, kScreenH);
}

} // namespace
