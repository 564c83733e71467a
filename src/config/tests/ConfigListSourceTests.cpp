// The settings browser's source over a store of the test's own: what a search lists and how each row
// reads, what the editor's OK and reset write into the user layer, what a hand-edited user layer and an
// absent store give, and the source on the shared type-ahead workers.
#include "config/ConfigListSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/EncodingConversion.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

std::string Utf8(const CWideString& text) {
    std::string out(4 * text.GetLength() + 1, '\0');
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out.data(), int32_t(out.size()));
    return out.c_str();
}

CWideString Wide(const std::string& text) {
    CWideString w;
    w.AssignNarrow(text.c_str(), int32_t(text.size()));
    return w;
}

// Keeps every row it is offered (or declines them all).
class Rows final : public TypeAheadListener {
public:
    explicit Rows(bool take = true) : m_take(take) {}
    ~Rows() {
        for (ConfigListItem* item : items) item->Release();
    }
    int Deliver(CResultEntry* entry) override {
        ++offered;
        if (!m_take) return 0;
        entry->AddRef();
        items.push_back(static_cast<ConfigListItem*>(entry));
        return 1;
    }
    void Hold(int) override {}

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (ConfigListItem* item : items) out.push_back(Utf8(item->text));
        return out;
    }

    std::vector<ConfigListItem*> items;
    int offered = 0;

private:
    bool m_take;
};

class ConfigListSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
    }
    void TearDown() override {
        Stop();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
    }

    // The program's folder is the device root; user.cfg, when given, is there before the store reads.
    void Start(const std::string& userFile = "") {
        if (!userFile.empty()) m_dir.Write("user.cfg", userFile);
        m_store = std::make_unique<ConfigStore>(&m_defaults, "/");
        SetConfigStoreInstance(m_store.get());
    }
    void Stop() {
        SetConfigStoreInstance(nullptr);
        m_store.reset();
    }

    // A loaded source, searched for text.
    std::vector<std::string> Search(ConfigListSource& source, const std::string& text, Rows& rows) {
        source.listener = &rows;
        source.Search(Wide(text));
        source.listener = nullptr;
        return rows.Texts();
    }

    const ConfigEntry* Find(const ConfigListSource& source, const char* fullName) {
        for (uint32_t i = 0; i < source.Count(); ++i)
            if (Utf8(source.EntryAt(i)->fullName) == fullName) return source.EntryAt(i);
        return nullptr;
    }

    std::string Text(const char* section, const char* key) {
        std::vector<char> buffer(2048);
        m_store->GetString(section, key, buffer.data(), buffer.size());
        return buffer.data();
    }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

struct SourceDeleter {
    void operator()(ConfigListSource* source) const { source->Destroy(); }
};
using SourcePtr = std::unique_ptr<ConfigListSource, SourceDeleter>;

SourcePtr LoadedSource() {
    SourcePtr source(HeapNew<ConfigListSource>());
    source->Load();
    return source;
}

TEST_F(ConfigListSourceTest, ASearchListsTheNamesHoldingItInAnyCaseEachAsNameAndValue) {
    Start("[User Settings]\n\"DistUnits\"=1\n");
    SourcePtr source = LoadedSource();
    // Rows come in the defaults' table order; the case lists them sorted.
    struct Case {
        std::string text;
        std::vector<std::string> rows;
    };
    std::vector<std::string> polygonFiles;
    const char* polygonValues[] = {"coast.chn",    "coast.crd",    "coast.set",   "coast.thn",
                                   "politcal.chn", "politcal.crd", "politcal.set"};
    for (int i = 0; i < 7; ++i)
        polygonFiles.push_back("PolygonFilesToBeCopied\\File0" + std::to_string(i + 1) + "\nValue: " +
                               polygonValues[i]);
    const Case cases[] = {
        {"distunits", {"User Settings\\DistUnits\nValue: 1"}},
        {"DISTUNITS", {"User Settings\\DistUnits\nValue: 1"}},
        {"s\\distu", {"User Settings\\DistUnits\nValue: 1"}},
        {"polygonFILESToBeCopied\\file0", polygonFiles},
        {"no such setting anywhere", {}},
        {std::string(1000, 'x'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Rows rows;
        std::vector<std::string> found = Search(*source, c.text, rows);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.rows);
        for (ConfigListItem* item : rows.items) {
            EXPECT_EQ(item->Kind(), ConfigListItem::kKind);
            EXPECT_TRUE(item->secondText.IsEmpty());
            EXPECT_TRUE(Utf8(item->text).rfind(Utf8(item->entry.fullName) + "\n", 0) == 0);
        }
    }
}

TEST_F(ConfigListSourceTest, EntriesSplitAtTheFirstBackslashAndTellStringsFromIntegers) {
    Start();
    SourcePtr source = LoadedSource();
    CDynArray<const ConfigDefaultEntry*> defaults(64);
    ASSERT_EQ(m_store->ListDefaults(defaults), 1);
    EXPECT_EQ(source->Count(), defaults.Count());
    Rows rows;
    EXPECT_EQ(Search(*source, "", rows).size(), defaults.Count()) << "an empty text lists every default";

    const ConfigEntry* units = Find(*source, "User Settings\\DistUnits");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(Utf8(units->section), "User Settings");
    EXPECT_EQ(Utf8(units->key), "DistUnits");
    EXPECT_FALSE(units->IsString());
    const ConfigEntry* nested = Find(*source, "davodStats\\maxQDepth\\GeoReq");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(Utf8(nested->section), "davodStats");
    EXPECT_EQ(Utf8(nested->key), "maxQDepth\\GeoReq");
    const ConfigEntry* file = Find(*source, "PolygonFilesToBeCopied\\File01");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsString());
    EXPECT_STREQ(file->stringDefault, "coast.chn");
    EXPECT_EQ(Utf8(file->stringValue), "coast.chn");
}

TEST_F(ConfigListSourceTest, AStoredChangeShowsAfterTheNextLoad) {
    Start();
    SourcePtr source = LoadedSource();
    const ConfigEntry* units = Find(*source, "User Settings\\DistUnits");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(ConfigEntry_Confirm(*units, Wide("1")), 1);
    EXPECT_EQ(m_store->GetInt("User Settings", "DistUnits"), 1);
    Rows before;
    EXPECT_EQ(Search(*source, "distunits", before), std::vector<std::string>{"User Settings\\DistUnits\nValue: 0"});
    source->Load();
    Rows after;
    EXPECT_EQ(Search(*source, "distunits", after), std::vector<std::string>{"User Settings\\DistUnits\nValue: 1"});
}

// The editor's OK: an integer read as a decimal up to the first other character, a text as typed (cut
// at 511 characters).
TEST_F(ConfigListSourceTest, ConfirmReadsADecimalForIntegersAndTakesTextsAsTyped) {
    Start();
    SourcePtr source = LoadedSource();
    const ConfigEntry* trail = Find(*source, "GPS\\Trail");
    ASSERT_NE(trail, nullptr);
    struct IntCase {
        const char* typed;
        int32_t stored;
    };
    const IntCase ints[] = {
        {"  -12abc", -12}, {"abc", 0},           {"", 0},
        {"+7", 7},         {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
        {"3 4", 3},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.typed);
        ConfigEntry_Confirm(*trail, Wide(c.typed));
        EXPECT_EQ(m_store->GetInt("GPS", "Trail"), c.stored);
    }
    EXPECT_EQ(trail->intValue, 10) << "the entry itself is left as loaded";

    const ConfigEntry* file = Find(*source, "PolygonFilesToBeCopied\\File01");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ConfigEntry_Confirm(*file, Wide("  12 coast ")), 1);
    EXPECT_EQ(Text("PolygonFilesToBeCopied", "File01"), "  12 coast ");
    ConfigEntry_Confirm(*file, Wide(std::string(600, 'a')));
    EXPECT_EQ(Text("PolygonFilesToBeCopied", "File01"), std::string(511, 'a'));
}

// Reset writes the built-in default into the user layer, also over a value the user layer holds.
TEST_F(ConfigListSourceTest, ResetWritesTheBuiltInStringOrInteger) {
    Start("[GPS]\n\"Trail\"=3\n[PolygonFilesToBeCopied]\n\"File01\"=\"mine.chn\"\n");
    SourcePtr source = LoadedSource();
    const ConfigEntry* trail = Find(*source, "GPS\\Trail");
    const ConfigEntry* file = Find(*source, "PolygonFilesToBeCopied\\File01");
    ASSERT_NE(trail, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(trail->intValue, 3);
    EXPECT_EQ(Utf8(file->stringValue), "mine.chn");
    EXPECT_EQ(ConfigEntry_Reset(*trail), 1);
    EXPECT_EQ(ConfigEntry_Reset(*file), 1);
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 10);
    EXPECT_EQ(Text("PolygonFilesToBeCopied", "File01"), "coast.chn");
    const std::string user = m_dir.Read("user.cfg");
    EXPECT_NE(user.find("\"Trail\"=10"), std::string::npos) << user;
    EXPECT_NE(user.find("\"File01\"=\"coast.chn\""), std::string::npos) << user;
}

// A user layer edited by hand: a value longer than any line, bytes that are no UTF-8.
TEST_F(ConfigListSourceTest, HandEditedValuesLoadCutAndShow) {
    Start("[PolygonFilesToBeCopied]\n\"File02\"=\"" + std::string(300, 'z') + "\"\n\"File03\"=\"a\xff\xfe" "b\"\n");
    SourcePtr source = LoadedSource();
    const ConfigEntry* longValue = Find(*source, "PolygonFilesToBeCopied\\File02");
    const ConfigEntry* oddBytes = Find(*source, "PolygonFilesToBeCopied\\File03");
    ASSERT_NE(longValue, nullptr);
    ASSERT_NE(oddBytes, nullptr);
    EXPECT_LE(longValue->stringValue.GetLength(), ConfigEntry::kMaxValueChars);
    EXPECT_GT(longValue->stringValue.GetLength(), 0u);
    const std::string row = Utf8(ConfigListSource::FormatEntry(*oddBytes));
    EXPECT_EQ(row.rfind("PolygonFilesToBeCopied\\File03\nValue: a", 0), 0u) << row;
}

TEST_F(ConfigListSourceTest, WithoutAStoreOrAListenerNothingIsListed) {
    Start();
    SourcePtr source = LoadedSource();
    EXPECT_GT(source->Count(), 0u);
    source->LoadFrom(nullptr);
    EXPECT_EQ(source->Count(), 0u) << "without a store the entries are empty";
    Rows rows;
    EXPECT_TRUE(Search(*source, "", rows).empty());
    source->Load();
    EXPECT_GT(source->Count(), 0u);
    EXPECT_EQ(source->AddItem(Wide("row"), CWideString(), *source->EntryAt(0)), 0) << "no listener";
    Rows declining(false);
    Search(*source, "distunits", declining);
    EXPECT_EQ(declining.offered, 1) << "a declined row is freed (the leak check sees it)";
}

// The source on the shared workers: two searches close together, the second replacing the first; the
// view keeps its 100 of every default.
TEST_F(ConfigListSourceTest, ConcurrentSearchesOnTheTypeAheadWorkers) {
    Start();
    CResultList list(CResultList::kSilent);
    list.AddSource(HeapNew<ConfigListSource>());
    list.SetPreloadNeeded();
    list.StartSearch(Wide("units"), false, false);
    list.StartSearch(Wide("distunits"), true, false);
    ASSERT_EQ(list.Items().Count(), 1u);
    EXPECT_EQ(Utf8(list.Items().GetAt(0)->text), "User Settings\\DistUnits\nValue: 0");
    list.StartSearch(CWideString(), true, false);
    EXPECT_EQ(list.Items().Count(), CResultList::kMaxViewEntries);
    list.CancelSearch();
}

} // namespace
