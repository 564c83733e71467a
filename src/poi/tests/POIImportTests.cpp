#include "poi/POIImport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/Sha1.h"
#include "poi/POIRecords.h"

namespace {

using poitest::W;

std::vector<std::u16string> g_keys;
int32_t AnswerText(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<TextKeyPayload*>(payload);
    g_keys.push_back(request->key);
    request->output.Assign(u"No header");
    return 0;
}

class CountingBox final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override {
        ++shown;
        return 1;
    }
    void PostQuit(int) override {}
    int shown = 0;
};

struct Place {
    std::string name;
    int32_t x, y;
    std::string speed;
};

class ImportTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        static const uint32_t ids[] = {11};
        GetEventBus()->AddCallback(AnswerText, ids, 1);
        SetMessageBoxHandler(&m_box);
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        SetText("Directories", "LRSaveDir", "\\save");
        std::filesystem::create_directories(m_dir.File("save"));
        g_keys.clear();
    }
    void TearDown() override {
        SetMessageBoxHandler(nullptr);
        GetEventBus()->RemoveCallback(AnswerText);
        PlacesFixture::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(m_dir.File(name)).parent_path());
        std::ofstream(m_dir.File(name), std::ios::binary) << bytes;
    }
    // The POIs the reader of the name's kind makes of the bytes.
    std::vector<Place> Read(const std::string& name, const std::string& bytes) {
        Write(name, bytes);
        CWideString path;
        path.AssignNarrow(("\\" + name).c_str());
        CFileStream stream(path, kOpenRead, kKindBinary, 0, nullptr);
        EXPECT_EQ(stream.Open(), 0) << name;
        POIRecordList<POIRecord> records(8);
        POIImportTarget target;
        target.records = &records;
        target.setId = 3;
        target.type = 4100;
        const int32_t n = ImportPOIFile(target, &stream, ("\\" + name).c_str());
        EXPECT_EQ(n, int32_t(records.Count())) << name;
        std::vector<Place> out;
        for (uint32_t i = 0; i < records.Count(); ++i) {
            const POIRecord* r = records.GetAt(i);
            EXPECT_EQ(r->typeCode, 4100);
            EXPECT_EQ(r->setId, 3);
            out.push_back({r->Name(), r->x, r->y, r->GetField('M')});
        }
        return out;
    }
    static std::vector<std::string> Names(const std::vector<Place>& places) {
        std::vector<std::string> names;
        for (const Place& p : places)
            names.push_back(p.name);
        return names;
    }

    CountingBox m_box;
};

// ---- coordinates and columns ----

struct CoordinateCase {
    const char* text;
    bool latitude;
    int32_t expected;
};

const CoordinateCase kCoordinates[] = {
    {"45.5", true, 45500000},
    {"45,5", true, 45500000},
    {"45 30 0", true, 45500000},
    {"45,30,0", true, 45500000},
    {"45500000", true, 45500000},
    {"-122.25", false, -122250000},
    {"91.0", true, -1},
    {"47.123457", true, 47123460},
    {"89.999999", true, 90000000},
    {"180.000001", false, 180000000},
    {"45 30 30", true, 45508336},
    {" -45 30 0", true, -45500000},
    {"abc", true, -1},
    {"", true, -1},
    {"99999999999", false, -1},
    {"1.5e30", true, -1},
    {"nan", true, -1},
    {"180000001", false, -1},
};

void ExpectCoordinates(const char* locale) {
    for (const CoordinateCase& c : kCoordinates)
        EXPECT_EQ(ParseImportCoordinate(c.text, c.latitude), c.expected)
            << "\"" << c.text << "\" in " << locale;
}

TEST(ParseImportCoordinate, EveryFormReadsTheSameInTheCAndADecimalCommaLocale) {
    ExpectCoordinates("C");
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    bool tried = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
        tried = true;
        ExpectCoordinates(name);
        break;
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!tried) GTEST_LOG_(INFO) << "no decimal-comma locale installed; the C locale alone was tried";
}

TEST(ImportColumnCode, WholeFieldsIgnoringLetterCase) {
    const std::pair<const char*, int32_t> cases[] = {
        {"Name", 2}, {"LAT", 0},    {"Lon", 1},    {"camera", 2}, {"Heading", 3},    {"zip", 9},
        {"tel", 10}, {" name", -1}, {"names", -1}, {"", -1},      {"latitude ", -1},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(ImportColumnCode(name, uint32_t(std::strlen(name))), code) << "\"" << name << "\"";
}

TEST(ImportKindOfPath, TheFirstExtensionFoundInTheOrderWins) {
    const std::pair<const char*, ImportKind> cases[] = {
        {"\\u\\shops.ecs.csv", ImportKind::kComma}, {"\\u\\data.ecsx.tsv", ImportKind::kEcs},
        {"\\old.csv\\x.tsv", ImportKind::kComma},   {"\\u\\X.CSV", ImportKind::kNone},
        {"\\u\\cams.ov2", ImportKind::kOv2},        {"\\u\\pack.qor", ImportKind::kQor},
        {"\\u\\notes.txt", ImportKind::kNone},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(ImportKindOfPath(path), kind) << path;
}

// ---- delimited text ----

TEST_F(ImportTest, DelimitedLinesNeedANameAndBothCoordinatesAndABlankLineEndsTheFile) {
    const std::vector<Place> places = Read("u/shops.csv",
                                           "Name,LAT,Lon,Phone,City\r\n"
                                           "Cafe,43.7393,7.4286,555,Monaco\r\n"
                                           ",43.74,7.42\r\n"         // no name
                                           "Bar,91.0,7.42\r\n"       // latitude out of range
                                           "Half,43.74\r\n"          // no longitude given
                                           "Kiosk,\"43,73\",7.4\r\n" // the quote makes no number
                                           "Shop,43.73 0 0,7 25 0\r\n"
                                           "\r\n"
                                           "After,43.7,7.4\r\n");
    EXPECT_EQ(Names(places), (std::vector<std::string>{"Cafe", "Shop"}));
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places[0].y, 43739300);
    EXPECT_EQ(places[0].x, 7428600);
    EXPECT_TRUE(g_keys.empty()) << "known columns ask for no message";

    const std::vector<Place> tabs = Read("u/x.tsv", "name\tlon\tlat\nTab\t7.5\t43.5\n");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].x, 7500000);
}

// Files saved by other desktop programs: a UTF-8 mark before the header, old line ends of a lone CR,
// and a CR LF pair split across the reader's line buffer.
TEST_F(ImportTest, AByteOrderMarkAndEveryKindOfLineEndReadTheSamePlaces) {
    // The long line's CR is the last byte the reader's buffer takes, its LF the first one after.
    const std::string longName(kImportLineBytes - 2 - std::string(",43.7,7.4").size(), 'L');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"mark, CR LF", "\xEF\xBB\xBFName,Lat,Lon\r\nCafe,43.7,7.4\r\nBar,43.8,7.5\r\n", {"Cafe", "Bar"}},
        {"mark, LF", "\xEF\xBB\xBFName,Lat,Lon\nCafe,43.7,7.4\nBar,43.8,7.5\n", {"Cafe", "Bar"}},
        {"lone CR", "Name,Lat,Lon\rCafe,43.7,7.4\rBar,43.8,7.5\r", {"Cafe", "Bar"}},
        {"mark, lone CR, no last end", "\xEF\xBB\xBFName,Lat,Lon\rCafe,43.7,7.4\rBar,43.8,7.5", {"Cafe", "Bar"}},
        {"CR LF across the buffer", "Name,Lat,Lon\r\n" + longName + ",43.7,7.4\r\nBar,43.8,7.5\r\n",
         {"L", "Bar"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = Names(Read("u/desk.csv", c.bytes));
        // The long name is kept cut: its first letter stands for it.
        for (std::string& n : names)
            if (n.size() > 1 && n[0] == 'L') n = "L";
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST_F(ImportTest, AFileWithoutCoordinateColumnsYieldsNothingAndAnUnknownHeaderIsShown) {
    EXPECT_TRUE(Read("u/a.csv", "name,city\nCafe,Monaco\nBar,Nice\n").empty())
        << "no POIs at (0, 0) for lines without coordinates";
    EXPECT_TRUE(g_keys.empty());
    EXPECT_TRUE(Read("u/b.csv", " name,x,y\nCafe,1,2\n").empty());
    EXPECT_EQ(g_keys, (std::vector<std::u16string>{u"poi_csv_no_header"}));
    EXPECT_EQ(m_box.shown, 1);
    EXPECT_TRUE(Read("u/c.csv", "").empty());
}

TEST_F(ImportTest, LongLinesAndLongFieldsEndOrAreCutNotOverrun) {
    std::string header = "name";
    for (int i = 1; i < 30; ++i)
        header += ",f" + std::to_string(i);
    header += ",lat,lon"; // past the 20 columns read
    EXPECT_TRUE(Read("u/wide.csv", header + "\nA" + std::string(30, ',') + "43,7\n").empty());
    const std::string longName(1100, 'n');
    EXPECT_EQ(Names(Read("u/long.csv", "name,lat,lon\nFirst,1,2\n" + longName + ",1,2\nLast,1,2\n")),
              (std::vector<std::string>{"First"}))
        << "a line of 1023 bytes or more ends the file";
}

// ---- record files ----

std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A type 2 record: longitude and latitude in 1/100000 degree, the name and its NUL.
std::string PoiRecord(int32_t lon, int32_t lat, const std::string& name, uint8_t type = 2) {
    const std::string body = Le32(uint32_t(lon)) + Le32(uint32_t(lat)) + name + std::string(1, '\0');
    return std::string(1, char(type)) + Le32(uint32_t(body.size() + 5)) + body;
}

std::string Scrambled(const std::string& text, uint32_t from = 0) {
    std::string out = text;
    const char* key = ImportKeyText();
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ key[(i + from) % kImportKeyTextBytes]);
    return out;
}

std::string Region(char type, const std::string& inside) {
    return std::string(1, type) + Le32(uint32_t(inside.size() + 5)) + Scrambled(inside);
}

std::string Signature(uint32_t field, const std::string& key) {
    const std::string f = Le32(field);
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, reinterpret_cast<const uint8_t*>(f.data()), 4);
    Sha1Update(&sha, reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()));
    uint8_t digest[kSha1DigestBytes];
    Sha1Final(&sha, digest);
    return "h" + f + std::string(reinterpret_cast<const char*>(digest), kSha1DigestBytes);
}

TEST_F(ImportTest, RecordFilesEnterBlocksSkipRecordsAndTakeTheSpeedAfterTheAt) {
    const std::string rectangle = std::string(1, '\1') + Le32(999) + Le32(1) + Le32(2) + Le32(3) + Le32(4);
    const std::string file = rectangle + PoiRecord(742860, 4373930, "Camera@50") + std::string(1, '\0') +
                             Le32(9) + "skip" + PoiRecord(-742860, -4373930, "Camera@999", 3) +
                             PoiRecord(100, 100, "") + PoiRecord(18000001, 0, "Far") +
                             PoiRecord(1, 2, "Last");
    const std::vector<Place> places = Read("u/cams.ov2", file);
    ASSERT_EQ(Names(places), (std::vector<std::string>{"Camera", "Camera@999", "Last"}));
    EXPECT_EQ(places[0].x, 7428600);
    EXPECT_EQ(places[0].y, 43739300);
    EXPECT_EQ(places[0].speed, "50");
    EXPECT_EQ(places[1].x, -7428600);
    EXPECT_EQ(places[1].speed, "");
}

TEST_F(ImportTest, BadRecordsEndTheFileAndANameEndsAtItsRecord) {
    const std::string good = PoiRecord(1, 2, "Good");
    EXPECT_EQ(Names(Read("u/a.ov2", good + std::string(1, '\2') + Le32(4) + good)),
              std::vector<std::string>{"Good"})
        << "a length below 5";
    EXPECT_EQ(Names(Read("u/b.ov2", good + "\x7F" + good)), std::vector<std::string>{"Good"})
        << "an unknown type";
    // A name without its NUL stops at its record's end, not in the next record.
    const std::string unended = std::string(1, '\2') + Le32(13 + 4) + Le32(1) + Le32(2) + "Abcd";
    EXPECT_EQ(Names(Read("u/c.ov2", unended + good)), (std::vector<std::string>{"Abcd", "Good"}));
    // Lengths past the file and a record cut in its coordinates read nothing beyond the file.
    EXPECT_TRUE(Read("u/d.ov2", std::string(1, '\2') + Le32(0xFFFFFFF0u) + Le32(1)).empty());
    EXPECT_EQ(Names(Read("u/e.qor", good + Region('e', good).substr(0, 8))),
              std::vector<std::string>{"Good"});
}

TEST_F(ImportTest, ContainersReadScrambledBlocksAndRegionsAndStopAtAFailedSignature) {
    const std::string text = "name,lat,lon\nInText,43.7,7.4\nSecond,43.8,7.5\n";
    // Only POIs of a text block.
    EXPECT_EQ(Names(Read("u/a.qor", Region('c', text))), (std::vector<std::string>{"InText", "Second"}));
    // A text block reads no further than its end, then the records go on.
    const std::string unended = "name,lat,lon\nInText,43.7,7.4";
    EXPECT_EQ(Names(Read("u/b.qor", Region('c', unended) + PoiRecord(1, 2, "After"))),
              (std::vector<std::string>{"InText", "After"}));
    EXPECT_EQ(Names(Read("u/c.qor", Region('t', "name\tlat\tlon\nTab\t1\t2\n"))),
              std::vector<std::string>{"Tab"});
    // A region of records, read one by one inside it.
    EXPECT_EQ(Names(Read("u/d.qor", Region('e', PoiRecord(1, 2, "One") + PoiRecord(3, 4, "Two")) +
                                        PoiRecord(5, 6, "Plain"))),
              (std::vector<std::string>{"One", "Two", "Plain"}));

    const std::string signed_ =
        PoiRecord(1, 2, "Before") + Signature(77, "secret") + PoiRecord(3, 4, "Behind");
    EXPECT_EQ(Names(Read("u/e.qor", signed_)), std::vector<std::string>{"Before"}) << "no sk.txt";
    Write("save/sk.txt", std::string("wrong"));
    EXPECT_EQ(Names(Read("u/f.qor", signed_)), std::vector<std::string>{"Before"});
    Write("save/sk.txt", std::string("secret\0ignored", 14));
    EXPECT_EQ(Names(Read("u/g.qor", signed_)), (std::vector<std::string>{"Before", "Behind"}));
    EXPECT_EQ(Names(Read("u/h.qor", PoiRecord(1, 2, "Before") + Signature(77, "secret").substr(0, 20))),
              std::vector<std::string>{"Before"})
        << "a truncated signature";
}

// ---- .ecs ----

TEST_F(ImportTest, EcsCoordinatesWrittenWithTheSameRoutineReadBack) {
    const std::string name = "u/cams.ecs";
    const struct {
        const char* name;
        const char* lat;
        const char* lon;
        int32_t y, x;
    } rows[] = {
        {"Casino", "43.739300", "7.428600", 43739300, 7428600},
        {"Port", "-43 44 10", "007 25 30", -43736111, 7425000},
        {"Rock", "43.730700", "-7.425500", 43730700, -7425500},
    };
    // The size of the file seeds its keystream: the lines are first laid out with placeholders of the
    // scrambled texts' widths, which the routine keeps.
    auto lay = [&](const std::vector<std::string>& lats, const std::vector<std::string>& lons) {
        std::string file = "name,lat,lon\n";
        for (size_t i = 0; i < lats.size(); ++i)
            file += std::string(rows[i].name) + "," + lats[i] + "," + lons[i] + "\n";
        return file;
    };
    std::vector<std::string> lats, lons;
    for (const auto& r : rows) {
        char out[64];
        ASSERT_TRUE(UnscrambleEcsCoordinate(r.lat, true, 0, out, sizeof out));
        lats.push_back(out);
        ASSERT_TRUE(UnscrambleEcsCoordinate(r.lon, false, 0, out, sizeof out));
        lons.push_back(out);
    }
    const int64_t size = int64_t(lay(lats, lons).size());
    uint8_t keystream[kImportKeystreamBytes];
    const std::string seed = EcsSeedText(("\\" + name).c_str(), size);
    ASSERT_EQ(BuildShaKeystream(keystream, sizeof keystream, seed.c_str(), uint32_t(seed.size())), 1);
    for (size_t i = 0; i < std::size(rows); ++i) {
        char out[64];
        ASSERT_TRUE(UnscrambleEcsCoordinate(rows[i].lat, true, keystream[2 * i], out, sizeof out));
        lats[i] = out;
        ASSERT_TRUE(UnscrambleEcsCoordinate(rows[i].lon, false, keystream[2 * i + 1], out, sizeof out));
        lons[i] = out;
    }
    const std::string file = lay(lats, lons);
    ASSERT_EQ(int64_t(file.size()), size);
    const std::vector<Place> places = Read(name, file);
    ASSERT_EQ(Names(places), (std::vector<std::string>{"Casino", "Port", "Rock"}));
    // Degrees, minutes, seconds come back exactly; decimal texts within the single precision they pass.
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_NEAR(places[i].y, rows[i].y, i == 1 ? 10 : 20000) << rows[i].name;
        EXPECT_NEAR(places[i].x, rows[i].x, i == 1 ? 10 : 20000) << rows[i].name;
    }
    char none[64];
    EXPECT_FALSE(UnscrambleEcsCoordinate("north", true, 5, none, sizeof none));
}

TEST(BuildShaKeystream, ChainsDigestsOfTheSeed) {
    uint8_t keystream[kImportKeystreamBytes];
    ASSERT_EQ(BuildShaKeystream(keystream, sizeof keystream, "abc", 3), 1);
    // SHA-1("abc") (FIPS 180-2, appendix A.1) opens the keystream.
    const uint8_t abc[] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                           0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    EXPECT_EQ(std::memcmp(keystream, abc, sizeof abc), 0);
    uint8_t next[kSha1DigestBytes];
    Sha1Context sha;
    Sha1Init(&sha);
    Sha1Update(&sha, abc, sizeof abc);
    Sha1Final(&sha, next);
    EXPECT_EQ(std::memcmp(keystream + 20, next, sizeof next), 0);
    EXPECT_EQ(BuildShaKeystream(nullptr, 1024, "abc", 3), 0);
}

// ---- packages ----

TEST_F(ImportTest, APackageUnpacksUnderItsHeaderNameAndNoNameLeavesItsFolder) {
    uint8_t keystream[kImportKeystreamBytes];
    BuildShaKeystream(keystream, sizeof keystream, ImportKeyText(), kImportKeyTextBytes);
    std::string payload;
    for (int i = 0; i < 5000; ++i)
        payload += char(i * 7);
    auto package = [&](const std::string& name, uint32_t length) {
        std::string scrambled = payload;
        for (size_t k = 0; k < scrambled.size(); ++k)
            scrambled[k] = char(scrambled[k] ^ keystream[k % kImportKeystreamBytes]);
        return Le32(0) + Le32(length) + name + scrambled;
    };
    std::filesystem::create_directories(m_dir.File("out"));
    Write("in/p.ezp", package("places.qor", 10));
    EXPECT_EQ(UnpackEzpFile(W(u"\\in\\p.ezp"), CWideString(), W(u"\\out")), 1);
    std::ifstream unpacked(m_dir.File("out/places.qor"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unpacked), {}), payload);

    for (const std::string& bad :
         std::vector<std::string>{"../x", "a/b", "/x", "C:x", std::string("x\x01", 2), "a\\b"}) {
        Write("in/bad.ezp", package(bad, uint32_t(bad.size())));
        EXPECT_EQ(UnpackEzpFile(W(u"\\in\\bad.ezp"), CWideString(), W(u"\\out")), 0) << bad;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.File("out")), {}), 1)
        << "only places.qor";
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("x")));

    Write("in/long.ezp", Le32(0) + Le32(1000) + "x");
    EXPECT_EQ(UnpackEzpFile(W(u"\\in\\long.ezp"), CWideString(), W(u"\\out")), 0) << "a name past the file";
    Write("in/unnamed.ezp", package("", 0));
    EXPECT_EQ(UnpackEzpFile(W(u"\\in\\unnamed.ezp"), CWideString(), W(u"\\out")), 1);
    EXPECT_EQ(std::filesystem::file_size(m_dir.File("in/unnamed.ezp.dec")), payload.size());
    EXPECT_EQ(UnpackEzpFile(W(u"\\in\\missing.ezp"), CWideString(), W(u"\\out")), 0);
}

} // namespace
