/*
 * Drives imports, integrations and updates of POI sets and checks the outcome in memory, in the
 * progress reports and on disk. Most sources are FakeSets, which make up their POIs from an index,
 * so names and cells are known beforehand; files written by the tests feed the user sets and
 * updates. The fixture builds a real main set "B" for each test, and Record gathers progress
 * details and ranges in globals that SetUp empties. Where the disk matters, a test deletes the
 * main set and opens its folder again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/MainPOISet.h"
#include "poi/POIImport.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "poi/UserPOISet.h"

namespace {

using poitest::U;
using poitest::W;

// Cells a million units wide from x 0, ids 500 to 507.
uint32_t CellOf(int32_t x, int32_t, void*) {
    // An x of 2500000 falls in cell 502. Anything below 0 or from 8000000 up gets 999, which is
    // not among the ids 500 to 507 that MakeSet gives its sets.
    return x >= 0 && x < 8000000 ? 500u + uint32_t(x / 1000000) : 999u;
}

// A set of n POIs "P<i>" of type 10, in the cells the x list gives them (cell 500 + x), which reads
// them through every slot the integration uses; as a target it counts what it is given.
class FakeSet final : public POISet {
public:
    FakeSet(POISetManager* manager, int32_t n, std::vector<int32_t> cells = {})
        : POISet(manager), m_cells(cells) {
        m_info.setId = 77;
        m_n = n;
        POICategoryRef::InitRoot(m_categories);
        POICategoryRef type;
        POICategory::Create(type, 10, 2, W(u"Type"), W(u"type"), {0, 255}, 0);
        POICategory::Merge(m_categories, type);
    }
    // A list shorter than n is used over and over, so {0} puts all POIs in cell 500; without a
    // list they land there too. With {2, 0, 2, 5, 0, 0} POI 3 lies at x 5500000, which CellOf
    // turns into 505.
    int32_t CellOfPOI(int32_t i) const { return m_cells.empty() ? 0 : m_cells[size_t(i) % m_cells.size()]; }
    std::string NameOf(int32_t i) const { return i == nameless ? "" : "P" + std::to_string(i); }
    template <class R> bool Fill(R& record, int32_t i) {
        if (i < 0 || i >= m_n) return false;
        record.typeCode = 10;
        record.x = CellOfPOI(i) * 1000000 + 500000;
        record.y = 43000000;
        record.poiIndex = i;
        return true;
    }

    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return 2; }
    uint8_t GetAuxFlag() override { return 0; }
    void SetAuxFlag(uint8_t) override {}
    void SetProductName(const CWideString&) override {}
    CWideString GetProductName() override { return W(u"Fake"); }
    void SetDataVersion(const CWideString&) override {}
    CWideString GetDataVersion() override { return W(u"1.2.3.4"); }
    void SetDataFormat(const CWideString&) override {}
    CWideString GetDataFormat() override { return {}; }
    void SetGridData(const CWideString&) override {}
    CWideString GetGridData() override { return {}; }
    int32_t GetPOICount() override { return m_n; }
    // The index comes from the record, not from the second argument. Old names are cleared first,
    // or a reused record would gather the names of several POIs.
    int32_t ReadPOI(POIDetailRecord& record, int32_t) override {
        if (!Fill(record, record.poiIndex)) return 0;
        record.names.Clear();
        const std::string name = NameOf(record.poiIndex);
        if (!name.empty()) {
            POINameEntry entry;
            entry.text = POIDuplicateText(name.c_str(), -1);
            record.names.AppendCopy(&entry);
        }
        return 1;
    }
    int32_t FillPOI(POIRecord& record, int32_t) override {
        if (!Fill(record, record.poiIndex)) return 0;
        record.SetName(NameOf(record.poiIndex).c_str(), -1);
        return 1;
    }
    int32_t AddPOIRecord(const POIRecord& record) override {
        added.push_back(record.Name());
        return 1;
    }
    // Compares with the first area alone, so a caller has to search cell by cell and a list it
    // passes must not be empty; a null list matches every POI. The answer is the size of the
    // result list, including records that were there before.
    int32_t SearchFull(POISearchRequest* request) override {
        for (int32_t i = 0; i < m_n; ++i) {
            if (request->areas && uint32_t(500 + CellOfPOI(i)) != (*request->areas)[0]) continue;
            POIRecord* r = new POIRecord(i, m_info.setId);
            FillPOI(*r, 0);
            request->results->Append(r);
        }
        return int32_t(request->results->Count());
    }
    int32_t DeletePOI(int32_t, int32_t) override { return 0; }
    int32_t Clear() override { return 0; }
    int32_t DeleteFiles() override { return 0; }
    void SetKeyCategory(uint16_t) override {}
    uint16_t GetKeyCategory() override { return 0; }
    void SetDisplayName(const CWideString&) override {}
    CWideString GetDisplayName() override { return {}; }
    void SetEditable(uint8_t) override {}
    uint8_t IsEditable() override { return 1; }
    bool Open(bool) override { return true; }
    bool Close() override { return true; }
    bool Save(bool) override { return true; }
    void SetOvdEnabled(uint8_t) override {}
    uint8_t IsOvdEnabled() override { return 0; }
    void SetType(int32_t) override {}
    void LoadCategories() override {}
    bool SaveCategories() override { return true; }
    bool BeginBulkAdd(int32_t, ProgressHandle*) override { return true; }
    int32_t EndBulkAdd(ProgressHandle*) override { return 1; }
    int32_t BulkAddSteps(int32_t) override { return 0; }
    int32_t BuildSteps(int32_t) override { return 0; }

    std::vector<std::string> added;
    int32_t nameless = -1;

private:
    POISetInfo m_info;
    int32_t m_n;
    std::vector<int32_t> m_cells;
};

std::vector<std::u16string> g_details;
std::vector<int32_t> g_ranges;
int32_t Record(int32_t code, int32_t value, const char16_t* text) {
    if (code == kProgressDetail && text) g_details.push_back(text);
    if (code == kProgressRangeSet) g_ranges.push_back(value);
    return 0;
}

uint32_t g_ticks = 0;
// Steps before it answers: from 8990 the first call gives 9000, the second 9010. Elapsed times
// therefore depend on the number of calls and not on the speed of the machine.
uint32_t SteppingTicks() {
    return g_ticks += 10;
}

class IntegrateTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        SetText("Directories", "LRSaveDir", "\\save");
        g_details.clear();
        g_ranges.clear();
        m_set = MakeSet(u"B");
    }
    void TearDown() override {
        HeapDelete(m_set);
        PlacesFixture::TearDown();
    }
    // With create false the folder is opened as an earlier set left it. Cell ids and locator are
    // given again on both routes and must agree, as CellOf answers with these same ids.
    MainPOISet* MakeSet(const char16_t* name, bool create = true) {
        CWideString folder = W(u"\\sets\\");
        folder.Append(name);
        MainPOISet* set = create ? static_cast<MainPOISet*>(CreateMainPOISet(W(name), 0, folder, &m_manager))
                                 : static_cast<MainPOISet*>(OpenMainPOISet(W(name), 0, folder, &m_manager));
        CDynArray<uint32_t> ids(8);
        for (uint32_t id = 500; id < 508; ++id)
            ids.Append(id);
        set->SetLevelGridIds(ids);
        set->SetGridLocator(CellOf, nullptr);
        POICategoryRef category;
        POICategory::Create(category, 10, 2, W(u"Type"), W(u"type"), {0, 255}, 0);
        set->AddCategory(category);
        return set;
    }
    // Binary mode keeps line ends and enciphered bytes unchanged. A second write to the same name
    // replaces the file.
    void Write(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(m_dir.File(name)).parent_path());
        std::ofstream(m_dir.File(name), std::ios::binary) << bytes;
    }
    // A comma-separated file of n places "<prefix><i>" at longitude 3.5.
    std::string Places(int32_t n, const std::string& prefix) {
        std::string text = "name,lat,lon\n";
        for (int32_t i = 0; i < n; ++i)
            text += prefix + std::to_string(i) + ",43.5,3.5\n";
        return text;
    }
    // POIs that cannot be read or have no name are passed over and equal names fall together, so
    // the result can be smaller than GetPOICount.
    std::set<std::string> NamesOf(MainPOISet& set) {
        std::set<std::string> names;
        for (int32_t i = 0; i < set.GetPOICount(); ++i) {
            POIDetailRecord r(i, 0);
            if (set.ReadPOI(r, 0) == 1 && r.names.Count() > 0) names.insert(r.names.GetAt(0)->text);
        }
        return names;
    }
    static POICategoryRef Category(uint16_t id, uint16_t parent, const char16_t* key) {
        POICategoryRef c;
        POICategory::Create(c, id, parent, W(key), W(key), {0, 255}, 0);
        return c;
    }

    POISetManager m_manager;
    MainPOISet* m_set = nullptr;
};

TEST_F(IntegrateTest, ImportSetTakesTheFirstPOIsUpToTheSettingAndEndsItsProgressFull) {
    SetInt("POI", "MaxNumPOIsToImport", 1000);
    Write("u/many.csv", Places(5000, "P"));
    POICategoryRef root;
    POICategoryRef::InitRoot(root);
    UserPOISet source(W(u"Many"), W(u"5.0.0.0"), 9, W(u"\\u\\many.csv"), &m_manager, root,
                      Category(10, 2, u"type"));
    // Import reads all 5000 rows in spite of the setting; the limit of 1000 takes effect in
    // ImportSet.
    ASSERT_EQ(source.Import(), 5000);
    ProgressHandle progress("import", &Record);
    ASSERT_TRUE(m_set->ImportSet(&source, &progress));
    ASSERT_EQ(m_set->GetPOICount(), 1000);
    std::set<std::string> expected;
    for (int i = 0; i < 1000; ++i)
        expected.insert("P" + std::to_string(i));
    EXPECT_EQ(NamesOf(*m_set), expected) << "indexes 0 to 999";
    EXPECT_EQ(U(m_set->GetDataVersion()), u"5.0.0.0");
    EXPECT_EQ(U(m_set->GetProductName()), u"Many");
    ASSERT_FALSE(g_ranges.empty());
    // The division drops the remainder: 999 / 100 is 9, so the range is 13 + 11 * 9 = 112.
    EXPECT_EQ(g_ranges.front(), 13 + 11 * ((1000 - 1) / 100)) << "the main set's range";
    EXPECT_EQ(progress.GetPosition(), progress.GetProgress()->Range()) << "ends full";
    EXPECT_NE(std::find(g_details.begin(), g_details.end(), u"Integrating 1000 POIs"), g_details.end());
    EXPECT_NE(std::find(g_details.begin(), g_details.end(), u"Writing set to disk"), g_details.end());

    // On disk, in the set's own folder, nothing left beside it.
    HeapDelete(m_set);
    // The first object is gone, so state and count now come from the files ImportSet wrote.
    m_set = MakeSet(u"B", false);
    EXPECT_EQ(m_set->State(), kPOISetOpen);
    EXPECT_EQ(m_set->GetPOICount(), 1000);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.File("sets")), {}), 1);

    EXPECT_FALSE(m_set->ImportSet(m_set, nullptr)) << "into itself";
    EXPECT_EQ(m_set->GetPOICount(), 1000);
}

// One area of the map holds at most 65535 places: a file with more there imports what fits and says
// how many stayed out, rather than importing nothing.
TEST_F(IntegrateTest, AnImportPastAFullAreaKeepsWhatFitsAndReportsTheRest) {
    // All 65540 land in cell 500, which is 5 more than the limit. ImportSet still answers true, so
    // the detail text is what tells of the 5 left out.
    FakeSet crowded(&m_manager, 65540, {0});
    ProgressHandle progress("import", &Record);
    ASSERT_TRUE(m_set->ImportSet(&crowded, &progress));
    EXPECT_EQ(m_set->GetPOICount(), 65535);
    EXPECT_NE(std::find(g_details.begin(), g_details.end(),
                        u"5 places were not imported: one map area holds at most 65535 places."),
              g_details.end());
}

TEST_F(IntegrateTest, AFailedImportLeavesTheOldSetOnDisk) {
    FakeSet before(&m_manager, 5);
    ASSERT_TRUE(m_set->ImportSet(&before, nullptr));
    ASSERT_EQ(m_set->GetPOICount(), 5);
    FakeSet failing(&m_manager, 8);
    // The import fails on POI 3, behind P0 to P2. The old set starts with the same names, so it is
    // the count of 5 and the names P3 and P4 that tell it from a half-built new one.
    failing.nameless = 3;
    EXPECT_FALSE(m_set->ImportSet(&failing, nullptr));
    EXPECT_EQ(m_set->GetPOICount(), 5);
    EXPECT_EQ(NamesOf(*m_set), (std::set<std::string>{"P0", "P1", "P2", "P3", "P4"}));
    HeapDelete(m_set);
    m_set = MakeSet(u"B", false);
    EXPECT_EQ(m_set->GetPOICount(), 5);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.File("sets")), {}), 1)
        << "the failed build is not left beside the set";

    // A write of the build that fails leaves the set as well.
    ConfigFileIo::SetSaveFaultHook(
        [](const char* path) { return std::string(path).find("poi.gnx") != std::string::npos; });
    FakeSet other(&m_manager, 3);
    EXPECT_FALSE(m_set->ImportSet(&other, nullptr));
    ConfigFileIo::SetSaveFaultHook(nullptr);
    EXPECT_EQ(m_set->GetPOICount(), 5);
}

TEST_F(IntegrateTest, IntegrationCountsByHundredsAndTimesEveryHundredThousand) {
    // SteppingTicks gives 9000 on its first call: 9000 - 4000 is 5000 ms since the last report and
    // 9000 - 1000 is 8 s since the start. last moves to 9000 even without a progress handle.
    uint32_t last = 4000;
    g_ticks = 8990;
    POISet::LogIntegrationProgress(SteppingTicks, 1000, last, 100000, nullptr);
    EXPECT_EQ(last, 9000u);
    ProgressHandle detail("detail", &Record);
    g_ticks = 8990;
    last = 4000;
    POISet::LogIntegrationProgress(SteppingTicks, 1000, last, 100000, &detail);
    ASSERT_EQ(g_details.size(), 1u);
    EXPECT_EQ(g_details[0], u"Added 100000 POIs. 5000ms for last 100K. 8s total.");

    g_details.clear();
    FakeSet source(&m_manager, 250000);
    FakeSet target(&m_manager, 0);
    target.SetTickSource(SteppingTicks);
    ProgressHandle progress("integrate", &Record);
    ASSERT_TRUE(target.Integrate(&source, 250000, nullptr, &progress));
    EXPECT_EQ(target.added.size(), 250000u);
    // The text is cut before " POIs." because the times depend on how often the clock was asked.
    // 250000 gives reports at 100000 and 200000; the last 50000 do not fill another step.
    std::vector<std::u16string> timings;
    for (const std::u16string& d : g_details)
        if (d.rfind(u"Added ", 0) == 0) timings.push_back(d.substr(0, d.find(u" POIs.")));
    EXPECT_EQ(timings, (std::vector<std::u16string>{u"Added 100000", u"Added 200000"}));
    // 249999 / 100 is 2499, so the range is 7 + 14994 = 15001, while 2500 steps of 6 bring the
    // position to 15000. Integrate by itself stops one short of full.
    EXPECT_EQ(g_ranges.back(), 7 + 2499 * 6);
    EXPECT_EQ(progress.GetPosition(), 2500 * 6) << "6 every hundredth POI";
}

TEST_F(IntegrateTest, ACellListTakesItsCellsInOrderUpToTheCount) {
    // P0 and P2 lie in cell 502, P1, P4 and P5 in 500, P3 in 505. The list starts with 502, so P0
    // and P2 come first, and P1 fills the count of 3 before P4 is reached.
    FakeSet source(&m_manager, 6, {2, 0, 2, 5, 0, 0});
    FakeSet target(&m_manager, 0);
    CDynArray<uint32_t> cells(2);
    cells.Append(502);
    cells.Append(500);
    ASSERT_TRUE(target.Integrate(&source, 3, &cells, nullptr));
    EXPECT_EQ(target.added, (std::vector<std::string>{"P0", "P2", "P1"}));

    // The main set reads whole POIs of its source's cells.
    FakeSet first(&m_manager, 4);
    ASSERT_TRUE(m_set->ImportSet(&first, nullptr));
    MainPOISet* other = MakeSet(u"C");
    CDynArray<uint32_t> one(1);
    one.Append(500);
    // All four POIs of m_set lie in cell 500, so it is the count of 2 that ends the run.
    EXPECT_TRUE(other->Integrate(m_set, 2, &one, nullptr));
    EXPECT_EQ(other->GetPOICount(), 2);
    HeapDelete(other);
}

TEST_F(IntegrateTest, AnUpdateReplacesTheSetsPOIsOnlyWhenItIsForTheSetAndNewer) {
    m_set->SetDisplayName(W(u"Shops"));
    m_set->SetKeyCategory(10);
    m_set->SetDataVersion(W(u"2.9.0.0"));
    FakeSet start(&m_manager, 3);
    ASSERT_TRUE(m_set->ImportSet(&start, nullptr));
    m_set->SetDataVersion(W(u"2.9.0.0"));
    Write("u/Shops.csv", Places(7, "New"));
    UpdateJob job;
    job.path = W(u"\\u\\Shops.csv");
    job.setName = W(u"Other");
    job.dataVersion = W(u"3.0.0.0");
    // Each refused job differs from the accepted one in a single point: here the name does not
    // match the display name "Shops", below the version equals the set's.
    m_set->ApplyUpdate(job);
    EXPECT_EQ(m_set->GetPOICount(), 3) << "another set's package";
    job.setName = W(u"Shops");
    job.dataVersion = W(u"2.9.0.0");
    m_set->ApplyUpdate(job);
    EXPECT_EQ(m_set->GetPOICount(), 3) << "the same version";
    job.dataVersion = W(u"3.0.0.0");
    m_set->ApplyUpdate(job);
    EXPECT_EQ(m_set->GetPOICount(), 7);
    EXPECT_EQ(NamesOf(*m_set).count("New6"), 1u);
    EXPECT_EQ(U(m_set->GetDataVersion()), u"3.0.0.0");
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("u/Shops.csv")));
    // m_set is never registered with the manager, so a count above 0 could come only from the user
    // set made for the package.
    EXPECT_EQ(m_manager.SetCount(), 0u) << "the package's user set is gone";

    m_set->SetDataVersion(W(u""));
    Write("u/Shops.csv", Places(2, "Last"));
    job.dataVersion = W(u"0.0.0.1");
    m_set->ApplyUpdate(job);
    EXPECT_EQ(m_set->GetPOICount(), 2);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("u/Shops.csv"))) << "a 0.0.0.1 package is deleted";
    EXPECT_EQ(m_manager.SetCount(), 0u);
}

TEST_F(IntegrateTest, IsUpdateNewerComparesTheFourNumbers) {
    const struct {
        const char16_t* set;
        const char16_t* package;
        bool newer;
    } cases[] = {
        {u"2.9.0.0", u"3.0.0.0", true},
        {u"3.0.0.0", u"2.9.0.0", false},
        {u"2.9.0.0", u"2.9.0.0", false},
        {u"2.9.0.0", u"2.9.0.1", true},
        {u"6.1.9", u"6.1.12", true},
        {u"", u"1.0", true},
        {u"1.0", u"", true},
    };
    for (const auto& c : cases) {
        m_set->SetDataVersion(W(c.set));
        EXPECT_EQ(m_set->IsUpdateNewer(W(c.package)), c.newer)
            << std::string(c.set, c.set + std::char_traits<char16_t>::length(c.set));
    }
}

TEST_F(IntegrateTest, UserCategoriesTakeIdsFrom4096AndTheSetsCategoryOperations) {
    MainPOISet* holder = MakeSet(u"H");
    ASSERT_TRUE(holder->AddCategory(Category(120, 2, u"big")));
    ASSERT_GE(m_manager.RegisterSet(holder), 0);
    // Ids start at 4096 although the registered holder goes up to 120 and m_set to 10. The first
    // call passes a default-made key and the category ends up with "other".
    EXPECT_EQ(m_set->CreateCategory(W(u"Mine"), CWideString(), 2, nullptr), 4096);
    EXPECT_EQ(m_set->CreateCategory(W(u"Also"), W(u"also"), 10, nullptr), 4097);
    POICategoryRef mine;
    ASSERT_TRUE(m_set->GetCategoryOrShared(4096, mine));
    EXPECT_EQ(U(mine->GetKey()), u"other");

    POICategoryRef camera;
    MakeSafetyCameraCategory(camera);
    EXPECT_EQ(camera.Id(), 93);
    EXPECT_EQ(U(camera->GetKey()), u"safety_camera");
    EXPECT_FALSE(m_set->ReplaceCategory(93, camera)) << "not held";
    // Category 4096 goes and 93 takes its place, so a replacement can change the id.
    EXPECT_TRUE(m_set->ReplaceCategory(4096, camera));
    EXPECT_FALSE(m_set->HasCategory(4096));
    EXPECT_TRUE(m_set->HasCategory(93));

    // The calls above have changed the set, and a mark left by them would prove nothing about the
    // next call, which answers 0 for an unknown id and still marks the set.
    ASSERT_TRUE(m_set->Save(false));
    EXPECT_EQ(m_set->ChangeCategoryTypeBits(555, 0x40, true, true), 0);
    EXPECT_TRUE(m_set->IsModified()) << "marked also for an id it does not hold";
    EXPECT_EQ(m_set->ChangeCategoryTypeBits(93, 0x40, true, true), 1);
}

TEST_F(IntegrateTest, AUserSetReadsItsFileAndAnEmptyFileMakesNoSet) {
    POICategoryRef root;
    POICategoryRef::InitRoot(root);
    Write("u/empty.csv", "");
    EXPECT_EQ(
        m_manager.CreateUserSet(W(u"E"), W(u"1"), W(u"\\u\\empty.csv"), root, Category(4100, 2, u"mine")),
        -1);
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("u/empty.csv"))) << "the file stays";
    EXPECT_EQ(m_manager.SetCount(), 0u);

    // A container whose POIs all come from a text block.
    std::string text = "name,lat,lon\nA,43.7,7.4\nB,43.8,7.5\n";
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char(text[i] ^ ImportKeyText()[i % kImportKeyTextBytes]);
    // The header is five bytes: the tag "c" and a four-byte length, low byte first, which counts
    // the header too. The text has 35 bytes, so the length is 40. The two upper bytes are fixed at
    // 0, which holds for lengths up to 65535.
    const uint32_t length = uint32_t(text.size() + 5);
    Write("u/pack.qor", std::string("c") + char(length) + char(length >> 8) + '\0' + '\0' + text);
    const int32_t id = m_manager.CreateUserSet(W(u"Q"), W(u"1"), W(u"\\u\\pack.qor"),
                                               Category(40, 2, u"shops"), Category(4100, 40, u"mine"));
    ASSERT_GE(id, 0);
    POISet* set = m_manager.RemoveSet(id);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetPOICount(), 2);
    POICategoryRef own;
    ASSERT_TRUE(POICategory::FindById(set->Categories(), 4100, own, false));
    EXPECT_EQ(POICategory::GetCount(own, false), 2);
    POICategoryRef parent;
    ASSERT_TRUE(POICategory::FindById(set->Categories(), 40, parent, false));

    // Two POIs have the indexes 0 and 1, so 2 is the first one past the end. The mark 123 shows
    // that a failed read does not touch the record.
    POIDetailRecord past(2, 0);
    past.x = 123;
    EXPECT_EQ(set->ReadPOI(past, 0), 0);
    EXPECT_EQ(past.x, 123) << "left as it was";
    POIDetailRecord second(1, 0);
    ASSERT_EQ(set->ReadPOI(second, 0), 1);
    ASSERT_EQ(second.names.Count(), 1u);
    EXPECT_STREQ(second.names.GetAt(0)->text, "B");
    EXPECT_EQ(second.typeCode, 4100);

    // Each list gets records of its own: renaming one in a must show neither in b nor in a later
    // read from the set.
    POIRecordList<POIRecord> a(4), b(4);
    set->ListPOIsBrief(a);
    set->ListPOIsBrief(b);
    ASSERT_EQ(a.Count(), 2u);
    a.GetAt(0)->SetName("Changed", -1);
    EXPECT_STREQ(b.GetAt(0)->Name(), "A");
    POIDetailRecord again(0, 0);
    set->ReadPOI(again, 0);
    EXPECT_STREQ(again.names.GetAt(0)->text, "A");
    // Deletes the file the set was read from and leaves the object alive, so HeapDelete is still
    // needed.
    EXPECT_EQ(set->DeleteFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("u/pack.qor")));
    HeapDelete(set);
}

} // namespace
