#include "config/config_defaults/ConfigDefaults.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigServices.h"

namespace {

std::vector<std::string> g_records;

void CaptureLog(int, int level, const char*, int, const char* text) {
    if (level == ConfigServices::kLogLevelError) g_records.push_back(text);
}

std::string Folded(const char* key) {
    std::string s(key);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class ConfigDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_records.clear();
        ConfigServices::SetLogSink(CaptureLog);
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_tables), 1);
    }
    void TearDown() override {
        ConfigDefaults::DestroyAll(m_tables);
        ConfigServices::SetLogSink(nullptr);
    }

    ConfigDefaults::Tables m_tables;
};

TEST_F(ConfigDefaultsTest, EveryListedKeyIsRegisteredOnceInItsTable) {
    EXPECT_EQ(kConfigMainDefaultsCount, 1007u);
    EXPECT_EQ(kConfigOverrideDefaultsCount, 9u);
    // The stored-value key comes on top of the list.
    EXPECT_EQ(m_tables.main->Count(), kConfigMainDefaultsCount + 1);
    EXPECT_EQ(m_tables.overrides->Count(), kConfigOverrideDefaultsCount);

    struct List {
        const ConfigDefaultValue* values;
        uint32_t count;
    };
    for (List list : {List{kConfigMainDefaults, kConfigMainDefaultsCount},
                      List{kConfigOverrideDefaults, kConfigOverrideDefaultsCount}}) {
        std::set<std::string> seen;
        for (uint32_t i = 0; i < list.count; ++i) {
            const ConfigDefaultValue& v = list.values[i];
            EXPECT_TRUE(seen.insert(Folded(v.key)).second) << "repeated key " << v.key;
            if (v.text) {
                EXPECT_EQ(v.intValue, 0) << v.key;
            }
        }
    }
}

TEST_F(ConfigDefaultsTest, SpotValues) {
    struct IntCase {
        const char* key;
        int32_t value;
    };
    const IntCase ints[] = {
        {"Image\\KeepPercent", 50},
        {"GPS\\Trail", 10},
        {"User Settings\\AppSleepNormal", -1},
        {"POI\\MaxNumPOIsToImport", 2147483647},
        {"Features\\MapAccel2d", -1000},
        {"ConnectionInfo0\\Port", 9880},
        {"ConnectionInfo1\\Port", 9878},
        // SDK message identifiers are 32-bit patterns.
        {"LiveFilter\\Msg0", static_cast<int32_t>(0xF1000900u)},
        {"TrafficFilter\\Msg1", static_cast<int32_t>(0xF1000704u)},
        {"davodStats\\maxQDepth\\PolyRsp", 0},
        {"Since Inception\\Connections: Max Concurrent Connects", 0},
        {"LanguageFamilies\\Qor_Latin American Spanish", 2},
        {"File Policies\\tmcloccode.dat", 2},
        {"RouteCoder\\BuildData", 0},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(ConfigDefaults::GetInt(m_tables, c.key), c.value) << c.key;

    struct TextCase {
        const char* key;
        const char* text;
    };
    const TextCase texts[] = {
        {"Directories\\SkinDir", "/trovela/skin/"},
        {"StartupLocation\\EU", "London, GB"},
        {"TCP\\Ports", "80;9880;8080"},
        {"Geocoding\\DefaultState", "---- None --"},
        {"InfoBar1\\Latitude/Longitude", "LatLon"},
        {"Internal\\MultiLangScreenDump", "0"},
        {"Version\\Major", "8.0.0.0"},
        {"CityMaps\\url", ""},
        {"ConnectionInfo0\\ListenerIP", ""},
        {"PlayDemoNA\\StartCity", ""},
    };
    for (const TextCase& c : texts) {
        const char* got = ConfigDefaults::GetString(m_tables, c.key);
        ASSERT_NE(got, nullptr) << c.key;
        EXPECT_STREQ(got, c.text) << c.key;
    }
    EXPECT_TRUE(g_records.empty());
}

TEST_F(ConfigDefaultsTest, TheOtherTypeLogsAndGivesNothing) {
    EXPECT_EQ(ConfigDefaults::GetInt(m_tables, "Directories\\SkinDir"), 0);
    EXPECT_EQ(ConfigDefaults::GetString(m_tables, "GPS\\Trail"), nullptr);
    // Empty texts are texts all the same.
    EXPECT_EQ(ConfigDefaults::GetInt(m_tables, "CityMaps\\url"), 0);
    ASSERT_EQ(g_records.size(), 3u);
    EXPECT_EQ(g_records[0], "Config int value is really a string Directories\\SkinDir");
    EXPECT_EQ(g_records[1], "Config string value is really an int GPS\\Trail");
    EXPECT_EQ(g_records[2], "Config int value is really a string CityMaps\\url");
}

TEST_F(ConfigDefaultsTest, AbsentOrNullKeys) {
    EXPECT_EQ(ConfigDefaults::GetInt(m_tables, "Nowhere\\Nothing"), 0);
    EXPECT_EQ(ConfigDefaults::GetString(m_tables, "Nowhere\\Nothing"), nullptr);
    EXPECT_TRUE(g_records.empty());
    EXPECT_EQ(ConfigDefaults::HashKey(nullptr), 0u);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0], "Config key did not hash correctly");
}

// The store compares names without regard to letter case; the hash must agree, or a name in another
// case lands in another bucket and misses its default.
TEST_F(ConfigDefaultsTest, AnyLetterCaseFindsTheDefault) {
    for (const char* key :
         {"image\\keeppercent", "IMAGE\\KEEPPERCENT", "gps\\trail", "GPS\\TRAIL", "cONNECTIONiNFO0\\pORT"}) {
        const ConfigDefaultEntry* e = ConfigDefaults::Lookup(m_tables, key);
        ASSERT_NE(e, nullptr) << key;
        EXPECT_FALSE(e->IsText()) << key;
    }
    EXPECT_EQ(ConfigDefaults::GetInt(m_tables, "gps\\trail"), 10);
    EXPECT_EQ(ConfigDefaults::GetInt(m_tables, "connectioninfo0\\port"), 9880);
}

TEST(ConfigDefaultsHashTest, ShortAndLongKeysTakeTheirBytesSigned) {
    struct Case {
        const char* key;
        int32_t hash;
    };
    const Case cases[] = {
        {"ab", 'A' + 'B'},
        {"A\\bcd", 'A' + 'D'},            // five bytes: first plus last
        {"abcdef", 'B' ^ (6 << 8) ^ 'F'}, // fifth byte from the end, length, last
        {"\xC3xyz\xA9", static_cast<int8_t>(0xC3) + static_cast<int8_t>(0xA9)},
        {"abc\xE9"
         "defg",
         static_cast<int8_t>(0xE9) ^ (8 << 8) ^ 'G'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigDefaults::HashKey(c.key), static_cast<uint32_t>(c.hash)) << c.key;
}

TEST(ConfigDefaultsOverrideTest, OverrideHidesMainAndIsListedOnce) {
    ConfigDefaults::Tables t;
    t.main = ConfigDefaults::Create(ConfigDefaults::kMainBucketCount);
    t.overrides = ConfigDefaults::Create(ConfigDefaults::kOverrideBucketCount);
    ASSERT_NE(t.main, nullptr);
    ASSERT_NE(t.overrides, nullptr);
    const ConfigDefaultValue mainValues[] = {
        {"Net\\Port", 1, nullptr}, {"Net\\Host", 0, "test"}, {"Ui\\Zoom", 3, nullptr}};
    const ConfigDefaultValue overrideValues[] = {{"Net\\Port", 2, nullptr}, {"Net\\Host", 0, "live"}};
    for (const auto& v : mainValues)
        ASSERT_EQ(t.main->Insert(v), 1);
    for (const auto& v : overrideValues)
        ASSERT_EQ(t.overrides->Insert(v), 1);

    EXPECT_EQ(ConfigDefaults::GetInt(t, "Net\\Port"), 2);
    EXPECT_STREQ(ConfigDefaults::GetString(t, "Net\\Host"), "live");
    EXPECT_EQ(ConfigDefaults::GetInt(t, "Ui\\Zoom"), 3);

    CDynArray<const ConfigDefaultEntry*> list;
    ASSERT_EQ(ConfigDefaults::ListAll(t, list), 1);
    std::set<std::string> keys;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const ConfigDefaultEntry* e = list[i];
        EXPECT_TRUE(keys.insert(e->key).second) << e->key;
        if (std::string(e->key) == "Net\\Port") {
            EXPECT_EQ(e->intValue, 2);
        }
        if (std::string(e->key) == "Net\\Host") {
            EXPECT_STREQ(e->text, "live");
        }
    }
    EXPECT_EQ(keys.size(), 3u);
    ConfigDefaults::DestroyAll(t);
}

TEST_F(ConfigDefaultsTest, ListingGivesEveryKeyOnceWithTheLookedUpValue) {
    CDynArray<const ConfigDefaultEntry*> list;
    ASSERT_EQ(ConfigDefaults::ListAll(m_tables, list), 1);
    std::set<std::string> keys;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const ConfigDefaultEntry* e = list[i];
        EXPECT_TRUE(keys.insert(Folded(e->key)).second) << e->key;
        EXPECT_EQ(ConfigDefaults::Lookup(m_tables, e->key), e) << e->key;
    }
    // The override keys all repeat main keys but one, which only the live product has; the stored-value
    // key is the other key beyond the list.
    EXPECT_EQ(list.Count(), kConfigMainDefaultsCount + 2);
}

} // namespace
