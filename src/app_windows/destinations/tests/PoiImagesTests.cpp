// The icons made from a user's picture: the picture beside an imported file and the names it gives,
// the three files (and their scaled variants), pictures that must fail alone, a save that fails midway,
// and the pixels of the icons drawn from a picture of four colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_windows/destinations/PoiImages.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/ImageRef.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

namespace fs = std::filesystem;
namespace PI = PoiIcons;
using uitest::Narrow;

// 16-bit pixels with five bits of red, six of green and five of blue. Grey 0x8410 is 16, 32, 16,
// half of each range, and marks where the template shows through.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kYellow = 0xFFE0, kGrey = 0x8410;

// The environment takes plain functions with no argument for the fixture, so what they need and
// what they count lives in globals. SetUp points this one at the fixture's display.
testsupport::TestDisplayContext* g_display = nullptr;
int g_refreshes = 0;
int g_failingSaves = 0;

// Each call makes a new surface that the caller must delete.
Surface* TestSurface() {
    return DisplaySurface565::New(g_display->Context());
}

Surface* Filled(int32_t w, int32_t h, uint16_t colour) {
    Surface* s = TestSurface();
    s->Create(0, w, h);
    // PixelAddress gives the start of a row, which is then indexed by column in 16-bit pixels.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s->PixelAddress(0, y)[x] = colour;
    return s;
}

// The skin's template of that size: grey, its mask set everywhere.
ImageRef* TestTemplate(const char16_t* name) {
    // The flat template is 50 x 26, and any other name gets the 115 x 52 one. The pixel test
    // expects these widths in the saved icons.
    const bool flat = std::u16string(name) == u"poi_blank_2d";
    ImageRef* image = ImageRef::New(nullptr);
    image->bitmap = Filled(flat ? 50 : 115, flat ? 26 : 52, kGrey);
    image->mask = Filled(flat ? 50 : 115, flat ? 26 : 52, 0xFFFF);
    ImageRef::UpdateSize(image);
    return image;
}

// The host folder behind the device root, which FailingSave needs to turn a device path into one
// it can open.
std::string g_hostRoot;

// Writes the PNG signature to the file and gives up, as a save that fails after its first bytes.
int FailingSave(Surface*, Surface*, const char16_t* path) {
    ++g_failingSaves;
    CWideString wide;
    wide.Assign(path);
    // "\skin\User\a.png" becomes the root followed by "/skin/User/a.png".
    std::string host = g_hostRoot + wide.GetNarrowText();
    std::replace(host.begin(), host.end(), '\\', '/');
    // The stream is a temporary and closes at the end of the statement, so the partial file is on
    // disk before the failure is reported.
    std::ofstream(host, std::ios::binary) << "\x89PNG";
    return kSurfaceNothing;
}

void Refresh() {
    ++g_refreshes;
}

class PoiImagesTest : public uitest::UICfgTest {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        // Set before the environment is installed, because the environment's surface and template
        // functions read it.
        g_display = &m_display;
        g_refreshes = 0;
        g_hostRoot = m_dir.Path();
        fs::create_directories(Host("skin/User"));
        fs::create_directories(Host("places/Cams"));
        Environment(0, nullptr);
    }
    void TearDown() override {
        // The environment goes first, since its functions use the display pointer cleared on the
        // next line.
        PoiIcons_SetEnvironment(nullptr);
        g_display = nullptr;
        UICfgTest::TearDown();
    }
    // A null save leaves the writing to the ordinary PNG code, and a function given here replaces
    // it. A scaled value of 1 asks for the extra set of files.
    void Environment(int32_t scaled, int (*save)(Surface*, Surface*, const char16_t*)) {
        PoiIconEnvironment e;
        e.newSurface = TestSurface;
        e.getTemplate = TestTemplate;
        e.savePng = save;
        e.userFolder.Assign(u"\\skin\\User\\");
        e.scaled = scaled;
        e.refreshImages = Refresh;
        PoiIcons_SetEnvironment(&e);
    }
    std::string Host(const std::string& relative) { return m_dir.Path() + "/" + relative; }
    static CWideString Device(const char* path) {
        CWideString s;
        s.AssignNarrow(path);
        return s;
    }
    // A 4 x 4 PNG of four colour quadrants at the device path (whatever its extension says).
    void WritePicture(const char* devicePath) {
        Surface* s = TestSurface();
        s->Create(0, 4, 4);
        const uint16_t colours[2][2] = {{kRed, kGreen}, {kBlue, kYellow}};
        // Halving the coordinates picks the quadrant: pixel (3, 0) takes colours[0][1], green, and
        // pixel (0, 3) takes colours[1][0], blue.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                s->PixelAddress(0, y)[x] = colours[y / 2][x / 2];
        ASSERT_EQ(s->SavePng(Device(devicePath).GetBuffer(), nullptr, nullptr, nullptr), kSurfaceOk);
        delete s;
    }
    std::vector<std::string> UserFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Host("skin/User")))
            names.push_back(e.path().filename().string());
        // A directory iterator promises no order, so the names are sorted to be compared with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The PNG at the device path read back, or null.
    Surface* ReadBack(const CWideString& path) {
        // On success the caller owns the surface. When the file does not load it is freed here.
        Surface* s = TestSurface();
        if (LoadImageFile(path, s)) return s;
        delete s;
        return nullptr;
    }

    testsupport::TestDisplayContext m_display;
};

TEST_F(PoiImagesTest, APictureBesideThePlaceFileGivesTheThreeIconsOnce) {
    WritePicture("\\places\\Cams\\Cams.png");
    WritePicture("\\places\\Cams\\Cams.jpg");
    const CWideString picture = FindImportImage(Device("\\places\\Cams\\Cams.csv"));
    EXPECT_EQ(Narrow(picture), "\\places\\Cams\\Cams.jpg") << ".jpg before .png";
    // The folder does hold pictures, but none with this file's base name.
    EXPECT_EQ(Narrow(FindImportImage(Device("\\places\\Cams\\Other.csv"))), "");

    CWideString name;
    ASSERT_TRUE(InstallPOIImage(picture, &name, false));
    // The name is the prefix usr_ and the picture's base name in lower case. The icon files are
    // built around it.
    EXPECT_EQ(Narrow(name), "usr_cams");
    EXPECT_EQ(UserFiles(), (std::vector<std::string>{"cat_poi_usr_cams_2d.png", "poi_usr_cams_2d.png",
                                                     "poi_usr_cams_3d.png"}));

    // Installed again from another picture: the first icons stay, and the answer is still yes.
    const auto before = fs::last_write_time(Host("skin/User/poi_usr_cams_3d.png"));
    const auto size = fs::file_size(Host("skin/User/cat_poi_usr_cams_2d.png"));
    fs::copy_file(Host("places/Cams/Cams.png"), Host("places/Cams/Cams.jpg"),
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(InstallPOIImage(picture, &name, true));
    EXPECT_EQ(fs::last_write_time(Host("skin/User/poi_usr_cams_3d.png")), before);
    EXPECT_EQ(fs::file_size(Host("skin/User/cat_poi_usr_cams_2d.png")), size);
    EXPECT_FALSE(fs::exists(Host("places/Cams/Cams.jpg"))) << "the delete flag takes the picture";
    // One refresh for two installs: icons that are already there cause no second one.
    EXPECT_EQ(g_refreshes, 1) << "and the image cache reads its folders again";

    Environment(1, nullptr);
    ASSERT_TRUE(InstallPOIImage(Device("\\places\\Cams\\Cams.png"), &name, false));
    // The three plain icons already exist, yet the scaled display still gets its own three, so six
    // in all.
    EXPECT_EQ(UserFiles().size(), 6u);
    EXPECT_TRUE(fs::exists(Host("skin/User/poi_usr_cams_3d_vga.png"))) << "a scaled display's files";
}

TEST_F(PoiImagesTest, EachBadPictureFailsAloneAndWritesNothing) {
    WritePicture("\\places\\Cams\\good.png");
    std::ifstream in(Host("places/Cams/good.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A header claiming 20000 x 20000 pixels (the IHDR's width and height, big-endian).
    std::string huge = png;
    const char side[4] = {0, 0, 0x4E, 0x20};
    // A PNG begins with an 8-byte signature, then the chunk's 4-byte length and 4-byte type. The
    // width therefore sits at byte 16 and the height at byte 20.
    huge.replace(16, 4, side, 4);
    huge.replace(20, 4, side, 4);
    // Four kinds of damage: no bytes, a file ending just after the header's fields, an impossible
    // size, and a JPEG start followed by text.
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {{"empty.png", ""},
                 {"cut.png", png.substr(0, 30)},
                 {"huge.png", huge},
                 {"noise.jpg", "\xFF\xD8 not a picture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(Host(std::string("places/Cams/") + c.file), std::ios::binary) << c.bytes;
        CWideString name;
        // Filled beforehand, so that the check below proves a failed install clears the name.
        name.Assign(u"left over");
        EXPECT_FALSE(
            InstallPOIImage(Device((std::string("\\places\\Cams\\") + c.file).c_str()), &name, false));
        EXPECT_TRUE(name.IsEmpty());
        EXPECT_TRUE(UserFiles().empty());
    }
    fs::create_directories(Host("places/Cams/x.jpg"));
    // The name pointer may be null when the caller does not want the name.
    EXPECT_FALSE(InstallPOIImage(Device("\\places\\Cams\\x.jpg"), nullptr, false))
        << "a folder is no picture";
    EXPECT_FALSE(InstallPOIImage(Device("\\places\\Cams\\missing.png"), nullptr, false));

    // Dots, spaces and capitals: the base name, lower case.
    fs::copy_file(Host("places/Cams/good.png"), Host("places/Cams/My Cams.v2.PNG"));
    CWideString name;
    ASSERT_TRUE(InstallPOIImage(Device("\\places\\Cams\\My Cams.v2.PNG"), &name, false));
    // Only the last extension is dropped, so ".v2" and the space stay in the name.
    EXPECT_EQ(Narrow(name), "usr_my cams.v2");
}

TEST_F(PoiImagesTest, ASaveThatFailsMidwayLeavesNoFile) {
    WritePicture("\\places\\Cams\\Cams.png");
    Environment(0, FailingSave);
    CWideString name;
    EXPECT_FALSE(InstallPOIImage(Device("\\places\\Cams\\Cams.png"), &name, false));
    // Shows that the failing save was reached, so the empty folder below comes from clearing up
    // and not from an earlier refusal.
    EXPECT_GE(g_failingSaves, 1);
    EXPECT_TRUE(UserFiles().empty()) << "neither the file nor its temporary";
}

TEST_F(PoiImagesTest, TheIconsPixelsComeFromThePicture) {
    WritePicture("\\places\\Cams\\Cams.png");
    const CWideString picture = Device("\\places\\Cams\\Cams.png");
    const CWideString category = Device("\\skin\\User\\cat.png"), flat = Device("\\skin\\User\\flat.png"),
                      tilted = Device("\\skin\\User\\tilted.png");
    ASSERT_TRUE(MakePOICategoryIcon(picture, category));
    ASSERT_TRUE(MakePOIMapIcon2D(picture, flat));
    ASSERT_TRUE(MakePOIMapIcon3D(picture, tilted));

    Surface* icon = ReadBack(category);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), PI::kCategorySize);
    // One sample near each corner, well away from the middle lines where scaling could mix two
    // quadrants.
    const struct {
        int32_t x, y;
        uint16_t colour;
    } corners[] = {{0, 0, kRed}, {25, 0, kGreen}, {0, 25, kBlue}, {25, 25, kYellow}};
    for (const auto& c : corners)
        EXPECT_EQ(icon->PixelAddress(0, c.y)[c.x], c.colour) << c.x << "," << c.y;
    delete icon;

    Surface* strip = ReadBack(flat);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetWidth(), 50);
    EXPECT_EQ(strip->PixelAddress(0, 0)[0], kRed);
    // The last pixel of the small copy, (41, 15), lies in the picture's bottom right quadrant.
    EXPECT_EQ(strip->PixelAddress(0, 15)[26 + 15], kYellow) << "the 16 x 16 copy at (26, 0)";
    // The bound is inclusive, so each side has kOutlineSize + 1 pixels. The top and left sides are
    // sampled.
    for (int32_t i = 0; i <= PI::kOutlineSize; ++i) {
        EXPECT_EQ(strip->PixelAddress(0, 0)[PI::kOutlineX + i], kRed)
            << "the outline in the small copy's first colour";
        EXPECT_EQ(strip->PixelAddress(0, i)[PI::kOutlineX], kRed);
    }
    EXPECT_EQ(strip->PixelAddress(0, 3)[PI::kOutlineX + 3], kGrey) << "only an outline";
    // Row 20 is below the 16 rows of the small copy, so the template's grey must survive.
    EXPECT_EQ(strip->PixelAddress(0, 20)[48], kGrey) << "the template elsewhere";
    delete strip;

    Surface* tiltedStrip = ReadBack(tilted);
    ASSERT_NE(tiltedStrip, nullptr);
    EXPECT_EQ(tiltedStrip->GetWidth(), 115);
    // Pixel (8, 8) lies two columns and three rows inside the sheared picture, clear of the
    // blended edge.
    EXPECT_EQ(tiltedStrip->PixelAddress(0, 5 + 3)[6 + 2], kRed)
        << "the sheared picture from (6, 5), its edge blended";
    // Row 5 is the picture's top row at the left, but at column 33 the shear has moved the top
    // edge further down and the template still shows.
    EXPECT_EQ(tiltedStrip->PixelAddress(0, 5)[6 + 27], kGrey) << "its right edge starts lower";
    // The last pixel of the 115 x 52 template, untouched by the picture.
    EXPECT_EQ(tiltedStrip->PixelAddress(0, 51)[114], kGrey);
    delete tiltedStrip;
}

} // namespace
