// The EXIF GPS reader over JPEG files the tests write: both byte orders, the coordinate rules, and the
// damaged structures a file of any bytes may hold.
#include "poi/ExifReader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/DeviceFiles.h"
#include "poi/tests/PhotoFixtures.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace pf = photofixture;

namespace {

// Runs the reader over a real file: Read puts the bytes into the temporary folder that SetUp has
// made the device root, so the device path \photo.jpg leads to it. One m_reader serves all reads
// of a test, and the IfdsWalked checks after repeated reads hold only if its count starts over
// with each file.
class ExifReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        platform::fs::SetDeviceRoot(m_dir.Path());
    }
    void TearDown() override { platform::fs::SetDeviceRoot(""); }

    int Read(const std::string& bytes, ExifGpsInfo* info) {
        m_dir.Write("photo.jpg", bytes);
        CWideString path;
        path.AssignNarrow("\\photo.jpg");
        return m_reader.Read(path, info);
    }
    // A GPS IFD of these entries behind IFD0.
    static std::string WithGps(bool big, const std::vector<pf::IfdEntry>& gps) {
        pf::Tiff t(big);
        std::vector<uint32_t> fields;
        // The pointer to the GPS IFD starts as 0 and is patched afterwards, since its target's
        // offset is known only once AddIfd has appended that IFD. fields[0] is the place of the
        // first entry's value.
        t.AddIfd({{0x8825, pf::kLong, 1, t.U32(0)}}, 0, &fields);
        t.Patch32(fields[0], t.AddIfd(gps));
        return t.data;
    }

    testsupport::TempDir m_dir;
    ExifReader m_reader;
};

TEST_F(ExifReaderTest, BothByteOrdersGiveTheSameCoordinatesAndTitle) {
    for (bool big : {false, true}) {
        ExifGpsInfo info;
        // The last figure is in tenths of a second: 400 stands for 40.0, so the longitude is 7 +
        // 25/60 + 40/3600, about 7.42778, and the latitude 40 + 30/60 = 40.5.
        ASSERT_EQ(Read(pf::GpsPhoto(big, {40, 30, 0}, 'N', {7, 25, 400}, 'E', u"Casino"), &info), ExifReader::kOk);
        EXPECT_DOUBLE_EQ(info.latitude, 40.5) << big;
        EXPECT_DOUBLE_EQ(info.longitude, 7.0 + 25.0 / 60 + 40.0 / 3600) << big;
        EXPECT_EQ(info.latitudeRef, 'N');
        EXPECT_EQ(info.longitudeRef, 'E');
        EXPECT_TRUE(info.title.EqualsText(u"Casino"));
    }
}

TEST_F(ExifReaderTest, CoordinateValuesAreCheckedBeforeUse) {
    pf::Tiff t(false);
    struct Case {
        const char* what;
        std::vector<pf::IfdEntry> gps;
        double latitude;
        double longitude;
    };
    const std::string good = t.Rationals({{10, 1}, {0, 1}, {0, 1}});
    // Tags 2 and 4 are latitude and longitude, 3 the longitude's reference. In the first row 30/0
    // minutes add nothing and 36/10 seconds add 3.6/3600, giving 40.001. Rows with a longitude
    // behind a refused latitude show that the walk went on, since the 10 is still read.
    const Case cases[] = {
        {"denominator 0 counts as 0", {{2, pf::kRational, 3, t.Rationals({{40, 1}, {30, 0}, {36, 10}})}}, 40.001, 0},
        {"signed rationals", {{2, pf::kSRational, 3, t.Rationals({{-5, 1}, {0, 1}, {0, 1}})}}, -5, 0},
        {"a SHORT latitude abandons the IFD, keeping what came before",
         {{4, pf::kRational, 3, good}, {2, pf::kShort, 1, t.U16(40)}, {3, pf::kAscii, 2, std::string("W\0", 2)}}, 0, 10},
        {"a count of 1 is refused", {{2, pf::kRational, 1, t.Rationals({{40, 1}})}, {4, pf::kRational, 3, good}}, 0, 10},
        {"a count of 2 is refused", {{2, pf::kRational, 2, t.Rationals({{40, 1}, {30, 1}})}}, 0, 0},
        {"a type above 12 is passed over", {{2, 13, 3, good}, {4, pf::kRational, 3, good}}, 0, 10},
        {"a count above 65536 is passed over", {{2, pf::kRational, 0x10001, good}}, 0, 0},
    };
    for (const Case& c : cases) {
        ExifGpsInfo info;
        ASSERT_EQ(Read(pf::Jpeg(WithGps(false, c.gps)), &info), ExifReader::kOk) << c.what;
        EXPECT_NEAR(info.latitude, c.latitude, 1e-9) << c.what;
        EXPECT_NEAR(info.longitude, c.longitude, 1e-9) << c.what;
        // The SHORT row is the one with a reference, placed behind the entry that ends the walk; a
        // W here would mean the walk went on.
        EXPECT_EQ(info.longitudeRef, 0) << c.what;
    }
}

TEST_F(ExifReaderTest, OffsetsAndCountsPastTheDataAreNotFollowed) {
    // Values at offsets past the TIFF data: 2^32-1, and one whose 24 bytes end one byte too far.
    for (uint32_t offset : {0xFFFFFFFFu, 0u}) {
        pf::Tiff t(true);
        std::vector<uint32_t> fields, gpsFields;
        t.AddIfd({{0x8825, pf::kLong, 1, t.U32(0)}}, 0, &fields);
        const uint32_t gps = t.AddIfd({{2, pf::kRational, 3, t.Rationals({{1, 1}, {2, 1}, {3, 1}})}}, 0, &gpsFields);
        t.Patch32(fields[0], gps);
        // Three rationals take 24 bytes: starting at size - 23 they end at size + 1. The loop's
        // offset 0 stands for this case, as the size is not known before the IFDs are in place.
        t.Patch32(gpsFields[0], offset != 0 ? offset : uint32_t(t.data.size()) - 23);
        ExifGpsInfo info;
        ASSERT_EQ(Read(pf::Jpeg(t.data), &info), ExifReader::kOk);
        EXPECT_EQ(info.latitude, 0) << offset;
    }
    // An IFD whose entry count runs past the data is not walked, nor are pointers past it.
    pf::Tiff t(false);
    // A bare count behind the eight-byte header, where IFD0 belongs: 5000 entries of 12 bytes
    // would need 60000 bytes.
    t.data += t.U16(5000);
    ExifGpsInfo info;
    ASSERT_EQ(Read(pf::Jpeg(t.data), &info), ExifReader::kOk);
    EXPECT_EQ(m_reader.IfdsWalked(), 0);
    pf::Tiff pointers(false);
    pointers.AddIfd({{0x8825, pf::kLong, 1, pointers.U32(0xFFFFFFFF)}, {0x8769, pf::kLong, 1, pointers.U32(0xFFFFFFF0)}},
                    0xFFFFFFFE);
    ASSERT_EQ(Read(pf::Jpeg(pointers.data), &info), ExifReader::kOk);
    EXPECT_EQ(m_reader.IfdsWalked(), 1);
}

TEST_F(ExifReaderTest, LoopingIfdsStopAtFiveLevels) {
    // IFD0's next IFD is itself; then an Exif IFD pointer back to IFD0 as well.
    for (bool exifPointer : {false, true}) {
        pf::Tiff t(false);
        std::vector<pf::IfdEntry> entries;
        // IFD0 starts at offset 8, right behind the header, so the value 8 points back to it. Each
        // pass leaves one way round the loop: the next-IFD offset with no entries, then the Exif
        // pointer with a next offset of 0.
        if (exifPointer) entries.push_back({0x8769, pf::kLong, 1, t.U32(8)});
        t.AddIfd(entries, exifPointer ? 0 : 8);
        ExifGpsInfo info;
        ASSERT_EQ(Read(pf::Jpeg(t.data), &info), ExifReader::kOk);
        EXPECT_EQ(m_reader.IfdsWalked(), ExifReader::kMaxIfdDepth) << exifPointer;
    }
}

TEST_F(ExifReaderTest, MarkerLayerErrorsAndWhatIsNotFound) {
    const std::string photo = pf::GpsPhoto(false, {1, 0, 0}, 'N', {2, 0, 0}, 'E');
    const std::string tiff = photo.substr(photo.find("Exif") + 6);
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        double latitude;
    };
    // The FF that opens the photo's own APP1 marker counts as a fill too, so five written ones
    // make six and six make seven. A length includes its own two bytes, hence 1 is too short and 6
    // covers four bytes of text; 0x0BB8 is 3000, the 2998 filler bytes and those two.
    const Case cases[] = {
        {"a photo", photo, ExifReader::kOk, 1},
        {"not FF D8", "\xFF\xD9" + photo.substr(2), ExifReader::kNotJpeg, 0},
        {"empty", "", ExifReader::kNotJpeg, 0},
        {"six fill bytes", "\xFF\xD8\xFF\xFF\xFF\xFF\xFF" + photo.substr(2), ExifReader::kOk, 1},
        {"seven fill bytes", "\xFF\xD8\xFF\xFF\xFF\xFF\xFF\xFF" + photo.substr(2), ExifReader::kTooManyFills, 0},
        {"a length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + photo.substr(2), ExifReader::kShortSegment, 0},
        {"a segment past the file", std::string("\xFF\xD8\xFF\xE0\x7F\xFF", 6), ExifReader::kOk, 0},
        {"an APP1 past the file", photo.substr(0, photo.size() / 2), ExifReader::kOk, 0},
        {"XMP before the EXIF", pf::Jpeg(tiff, std::string("\xFF\xE1\x00\x06http", 8)), ExifReader::kOk, 1},
        {"a segment skipped first", pf::Jpeg(tiff, std::string("\xFF\xE0\x00\x06JFIF", 8)), ExifReader::kOk, 1},
        {"a segment longer than the buffer skipped first",
         pf::Jpeg(tiff, std::string("\xFF\xE0\x0B\xB8", 4) + std::string(2998, 'x')), ExifReader::kOk, 1},
        {"EXIF after the scan", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6) + photo.substr(2), ExifReader::kOk, 0},
        {"no 42", pf::Jpeg("II\x2B\x00\x08\x00\x00\x00" + tiff.substr(8)), ExifReader::kOk, 0},
    };
    for (const Case& c : cases) {
        ExifGpsInfo info;
        // Starting from 99 shows that Read clears the result even when it returns an error, as 0
        // is expected in those rows.
        info.latitude = 99;
        EXPECT_EQ(Read(c.bytes, &info), c.code) << c.what;
        EXPECT_EQ(info.latitude, c.latitude) << c.what;
    }
    ExifGpsInfo info;
    CWideString missing;
    missing.AssignNarrow("\\absent.jpg");
    EXPECT_EQ(m_reader.Read(missing, &info), ExifReader::kCannotOpen);
}

TEST_F(ExifReaderTest, TitlesAreCutToTheirValueAndTheLastWins) {
    pf::Tiff t(true);
    std::string unterminated = pf::Tiff::Utf16Le(u"Longer title");
    unterminated.resize(unterminated.size() - 2);
    // The title's bytes are little-endian UTF-16 even in this big-endian TIFF. Both entries have
    // the same tag, and the second count, 8, stops inside a longer text.
    t.AddIfd({{0x9C9B, pf::kByte, 6, pf::Tiff::Utf16Le(u"Old")}, {0x9C9B, pf::kByte, 8, unterminated}});
    ExifGpsInfo info;
    ASSERT_EQ(Read(pf::Jpeg(t.data), &info), ExifReader::kOk);
    // Eight bytes of value: four characters.
    EXPECT_TRUE(info.title.EqualsText(u"Long"));
}

} // namespace
