// The photo library: which folders and files it lists, how a photo's GPS tags become a stop's
// coordinates, and, over the imported Monaco extract, the named stop at the place a photo was taken.
#include "poi/PhotoNavLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dqorutil/EncodingConversion.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/registry/Registry.h"
#include "poi/tests/PhotoFixtures.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace pf = photofixture;

namespace {

CWideString W(const char* utf8) {
    CWideString text;
    text.AssignNarrow(utf8);
    return text;
}

// The -1 stands for zero-terminated input. The result must fit 512 bytes with its terminator.
std::string Utf8(const char16_t* text) {
    char out[512] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

class PhotoNavLibraryTest : public ::testing::Test {
protected:
    // The registry file lies in the test's own folder, so values set by one test are not found by
    // another.
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry")));
    }
    // The device root is kept outside the fixture, so it is reset before m_dir is destroyed.
    void TearDown() override { platform::fs::SetDeviceRoot(""); }

    testsupport::TempDir m_dir;
};

// Seven files are written and three are listed. The extension counts in either case, but an empty
// file, another extension, a second level of subfolders and a folder under another registry value
// name are left out.
TEST_F(PhotoNavLibraryTest, CameraFolderAndOneLevelOfSubfoldersAreListed) {
    namespace reg = platform::registry;
    ASSERT_TRUE(reg::SetString(reg::kLocalMachine, PhotoNavLibrary::kCameraKey, "Other", "Elsewhere"));
    ASSERT_TRUE(reg::SetString(reg::kLocalMachine, PhotoNavLibrary::kCameraKey, "gpssavefolder_0", "Camera/GPS"));
    const std::string photo = pf::GpsPhoto(false, {1, 0, 0}, 'N', {1, 0, 0}, 'E');
    m_dir.Write("My Documents/Camera/GPS/a.jpg", photo);
    m_dir.Write("My Documents/Camera/GPS/B.JPG", photo);
    m_dir.Write("My Documents/Camera/GPS/empty.jpg", "");
    m_dir.Write("My Documents/Camera/GPS/note.txt", photo);
    m_dir.Write("My Documents/Camera/GPS/trip/c.jpg", photo);
    m_dir.Write("My Documents/Camera/GPS/trip/day2/d.jpg", photo);
    m_dir.Write("My Documents/Elsewhere/e.jpg", photo);

    PhotoNavLibrary library;
    std::string names;
    for (int32_t i = 0; i < library.PhotoCount(); ++i) {
        CWideString name;
        library.GetFileName(i, name);
        names += std::string(name.GetNarrowText()) + ";";
    }
    // Capitals sort before small letters, so B.JPG precedes a.jpg, and the subfolder's photo
    // follows those of the folder itself.
    EXPECT_EQ(names, "B.JPG;a.jpg;c.jpg;");
    CWideString path;
    library.GetPath(2, path);
    // The slash inside the registry value is kept as it stands; only the parts joined around it
    // use backslashes.
    EXPECT_STREQ(path.GetNarrowText(), "\\My Documents\\Camera/GPS\\trip\\c.jpg");
    // Index 3 is one past the end. The string still holds the previous path, so the check shows
    // that it is cleared and not just left alone.
    library.GetPath(3, path);
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(PhotoNavLibraryTest, ReferencesSignTheCoordinatesAndAMissingOneLeavesThemPositive) {
    struct Case {
        char latRef, lonRef;
        int32_t latitude, longitude;
    };
    // 40°30'0" is 40 + 30/60 = 40.5 degrees. 7°25'40" is 7 + 25/60 + 40/3600 = 7.4277778, rounded
    // to 7427778. A reference of 0 makes GpsPhoto leave its tag out.
    const Case cases[] = {
        {'N', 'E', 40500000, 7427778},
        {'S', 'E', -40500000, 7427778},
        {'N', 'W', 40500000, -7427778},
        {0, 0, 40500000, 7427778},
    };
    for (const Case& c : cases) {
        // Seconds are given in tenths, so 400 is 40". The file is overwritten for each case and
        // read by a new library.
        m_dir.Write("lib/p.jpg", pf::GpsPhoto(true, {40, 30, 0}, c.latRef, {7, 25, 400}, c.lonRef, u"T"));
        PhotoNavLibrary library{PhotoNavLibrary::NoDeviceFolders{}};
        library.AddFolder(W("\\lib"));
        StopRecord stop;
        // No map: the place is not found, and the stop keeps the coordinates without a name.
        EXPECT_EQ(library.SelectPhoto(0, &stop), 0);
        EXPECT_EQ(stop.Latitude, c.latitude) << c.latRef;
        EXPECT_EQ(stop.Longitude, c.longitude) << c.lonRef;
        EXPECT_EQ(stop.Name[0], 0);
    }
    // Halves round away from zero.
    ExifGpsInfo info;
    // Half a micro-degree south: it rounds to 1 and takes the sign, giving -1. The longitude's 2.5
    // gives 3, where rounding halves to even would give 2.
    info.latitude = 0.0000005;
    info.longitude = 2.5 / PhotoNavLibrary::kMicroDegrees;
    info.latitudeRef = 'S';
    int32_t lat = 0, lon = 0;
    PhotoNavLibrary::GpsToMicroDegrees(info, &lat, &lon);
    EXPECT_EQ(lat, -1);
    EXPECT_EQ(lon, 3);
}

TEST_F(PhotoNavLibraryTest, APhotoWithoutCoordinatesIsDescribedByItsTitle) {
    pf::Tiff t(false);
    // The count of 12 is five letters of two bytes each and a two-byte terminator. No GPS pointer
    // is written.
    t.AddIfd({{0x9C9B, pf::kByte, 12, pf::Tiff::Utf16Le(u"Beach")}});
    m_dir.Write("lib/beach.jpg", pf::Jpeg(t.data));
    PhotoNavLibrary library{PhotoNavLibrary::NoDeviceFolders{}};
    library.AddFolder(W("\\lib"));
    StopRecord stop;
    // A value from before, so that the 0 below proves the selection clears the coordinates.
    stop.Latitude = 5;
    EXPECT_EQ(library.SelectPhoto(0, &stop), 0);
    EXPECT_EQ(stop.Latitude, 0);
    CWideString text;
    library.Describe(text);
    EXPECT_STREQ(text.GetNarrowText(), "Beach");
    // With one photo in the library only index 0 is valid; an index below or above the range gives
    // 0.
    EXPECT_EQ(library.SelectPhoto(-1, &stop), 0);
    EXPECT_EQ(library.SelectPhoto(7, &stop), 0);
}

// The Monaco extract imported once; its data set is the device the photos lie on.
class PhotoNavMonacoTest : public ::testing::Test {
protected:
    // Runs once for the suite. s_ready is set last, so it stays false when the extract is absent,
    // which skips the tests, and when the import fails, which is reported as a failure as well.
    static void SetUpTestSuite() {
        testsupport::KeepUtilityModuleUp();
        const std::string path = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(path)) return;
        s_dir = new testsupport::TempDir;
        std::string error;
        if (!testsupport::ImportOsmExtractShared(path, OsmImportOptions(), s_dir->Path(), &error)) {
            ADD_FAILURE() << error;
            return;
        }
        s_data = new ToolDataSet(ToolDataFolder(s_dir->Path()));
        s_places.registry = &s_data->Registry();
        s_places.links = {&s_data->Indexes(), &s_data->Manager(), nullptr};
        s_ready = s_data->HasGrids();
    }
    // The data set goes before the folder it was opened on. Deleting null pointers is harmless
    // when the setup ended early.
    static void TearDownTestSuite() {
        delete s_data;
        delete s_dir;
        s_data = nullptr;
        s_dir = nullptr;
        s_ready = false;
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no imported Monaco extract";
        m_photos = platform::fs::DeviceRoot() + "/photos";
        std::filesystem::create_directories(m_photos);
    }
    // The data set is shared by the suite, so photos left behind would be listed in the next test.
    void TearDown() override { std::filesystem::remove_all(m_photos); }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_photos + "/" + name, std::ios::binary) << bytes;
    }

    static inline testsupport::TempDir* s_dir = nullptr;
    static inline ToolDataSet* s_data = nullptr;
    static inline GeoPlaceSources s_places;
    static inline bool s_ready = false;
    std::string m_photos;
};

TEST_F(PhotoNavMonacoTest, APhotoBecomesAStopNamedByItsTitleElseItsFileName) {
    // 43°44'21.5"N 7°25'40"E, by the casino.
    Write("IMG_0001.jpg", pf::GpsPhoto(false, {43, 44, 215}, 'N', {7, 25, 400}, 'E', u"Casino"));
    // The same spot in the other byte order and without a title, so the stop's name must come from
    // the file name, less its extension.
    Write("IMG_0002.jpg", pf::GpsPhoto(true, {43, 44, 215}, 'N', {7, 25, 400}, 'E'));
    // The library folder of the settings.
    ASSERT_EQ(s_data->Store().SetString("user\\Directories", PhotoNavLibrary::kLibrarySetting, "\\photos"), 1);
    PhotoNavLibrary library(s_places);
    ASSERT_EQ(library.PhotoCount(), 2);

    StopRecord stop;
    // The result is 1 here because the map has a place at the coordinates; without a map the same
    // call gives 0.
    ASSERT_EQ(library.SelectPhoto(0, &stop), 1);
    EXPECT_EQ(Utf8(stop.Name), "Casino");
    EXPECT_EQ(Utf8(stop.City), "Monaco");
    EXPECT_NEAR(stop.Latitude / 1e6, 43.7393, 1e-4);
    EXPECT_NEAR(stop.Longitude / 1e6, 7.4278, 1e-4);
    CWideString text;
    library.Describe(text);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the address open. No separator stands between the title and "Lat:". The
    // latitude is 43 + 44/60 + 21.5/3600 = 43.739306.
    EXPECT_EQ(std::string(text.GetNarrowText()).rfind("CasinoLat:43.739306N\nLon:7.427778E\nMonaco", 0), 0u)
        << text.GetNarrowText();

    ASSERT_EQ(library.SelectPhoto(1, &stop), 1);
    EXPECT_EQ(Utf8(stop.Name), "IMG_0002");

    // A file by its path: placed, not named.
    StopRecord loaded;
    ASSERT_EQ(library.LoadPhotoFile(W("\\photos\\IMG_0001.jpg"), &loaded), 1);
    EXPECT_EQ(loaded.Name[0], 0);
    EXPECT_EQ(Utf8(loaded.City), "Monaco");
    // Loading by path leaves the selection alone: the file is photo 0, yet the index is still that
    // of the last SelectPhoto.
    EXPECT_EQ(library.CurrentIndex(), 1);
    // The store belongs to the shared data set and outlives this test, so the folder setting is
    // emptied again.
    s_data->Store().SetString("user\\Directories", PhotoNavLibrary::kLibrarySetting, "");
}

} // namespace
