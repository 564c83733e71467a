/*
 * Builds landmark sets in the fixture's folder and checks both what a set gives back and the bytes
 * of its files. Make creates a set with its grid and category, AddAll feeds it landmarks whose
 * content is derived from an id, and Contents turns what the set then lists into text by that id,
 * so that states before and after a rebuild, a deletion or a failed write compare as maps. Records
 * and FileBytes read the files directly. The progress callback and the save hook get no context
 * argument and so work through g_ranges and g_failing, which SetUp resets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "config/ConfigFileIo.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/LandmarkPOISet.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"

namespace {

using poitest::W;

// Cells a million units wide from x 0: grid ids 0 to 15, which are also their grid indexes.
uint32_t CellOf(int32_t x, int32_t, void*) {
    return x >= 0 && x < 16000000 ? uint32_t(x / 1000000) : 999u;
}

std::vector<int32_t> g_ranges;
int32_t Record(int32_t code, int32_t value, const char16_t*) {
    if (code == kProgressRangeSet) g_ranges.push_back(value);
    return 0;
}

// Part of the path whose save is to fail, or null for none. It is matched anywhere in the path, so
// neither the folder nor the rest of a temporary name has to be spelt out.
const char* g_failing = nullptr;
bool FailSaveOf(const char* temporary) {
    return g_failing && std::strstr(temporary, g_failing) != nullptr;
}

// Owns the sets it makes through m_sets and frees them in TearDown, while m_manager, which they
// were given a pointer to, is still alive. A test that frees a set itself has to take it out of
// the list too.
class LandmarkSetTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        g_ranges.clear();
        g_failing = nullptr;
        ConfigFileIo::SetSaveFaultHook(FailSaveOf);
    }
    void TearDown() override {
        ConfigFileIo::SetSaveFaultHook(nullptr);
        for (LandmarkPOISet* set : m_sets)
            HeapDelete(set);
        PlacesFixture::TearDown();
    }
    // The category goes in here because landmarks of a type the set has no category for are passed
    // over, so without it AddAll would add nothing.
    LandmarkPOISet* Make(const char16_t* name) {
        CWideString folder = W(u"\\geo\\");
        folder.Append(name);
        LandmarkPOISet* set = CreateLandmarkPOISet(W(name), m_manager.TakeSetId(), folder, &m_manager);
        Place(*set);
        POICategoryRef landmark;
        POICategory::Create(landmark, kLandmarkCategoryId, 2, W(u"Landmark"), W(u"landmark"), {0, 255}, 0);
        EXPECT_TRUE(set->AddCategory(landmark));
        m_sets.push_back(set);
        return set;
    }
    static void Place(LandmarkPOISet& set) {
        CDynArray<uint32_t> ids(16);
        for (uint32_t id = 0; id < 16; ++id)
            ids.Append(id);
        set.SetLevelGridIds(ids);
        set.SetGridLocator(CellOf, nullptr);
    }
    // A landmark in the cell whose blocks name it.
    static LandmarkRecord* Landmark(uint32_t id, int32_t cell, uint16_t type = kLandmarkCategoryId) {
        // The caller owns the result. Block lengths differ by id, so that a wrong offset or length
        // shows: landmark 3 in cell 5 gets x 5001003, the data "model 3mmm", the image "image 3"
        // and the rectangle 30 to 33.
        auto* r = new LandmarkRecord();
        r->typeCode = type;
        r->x = cell * 1000000 + 1000 + int32_t(id);
        r->y = 43000000 + int32_t(id);
        r->header[kLandmarkIdLowWord] = id;
        const std::string data = "model " + std::to_string(id) + std::string(id, 'm');
        const std::string image = "image " + std::to_string(id);
        r->header[kLandmarkDataLengthWord] = uint32_t(data.size());
        r->header[kLandmarkImageLengthWord] = uint32_t(image.size());
        for (int b = 0; b < 2; ++b) {
            const std::string& bytes = b ? image : data;
            r->buffers[b] = static_cast<uint8_t*>(AllocBlock(bytes.size(), nullptr, true, false));
            std::memcpy(r->buffers[b], bytes.data(), bytes.size());
        }
        for (int k = 0; k < 4; ++k)
            r->extra[k] = id * 10 + uint32_t(k);
        return r;
    }
    static int32_t AddAll(LandmarkPOISet& set, std::vector<std::pair<uint32_t, int32_t>> idCells) {
        POIRecordList<LandmarkRecord> list(8);
        for (auto [id, cell] : idCells)
            list.Append(Landmark(id, cell));
        return set.AddLandmarks(list);
    }
    // Blocks, rectangle and place of every landmark, by its id.
    static std::map<uint32_t, std::string> Contents(LandmarkPOISet& set) {
        // The block lengths come from the header, since the blocks have no terminator. The index
        // is left out, as a rebuild may move a landmark: landmark 3 of cell 5 gives "model
        // 3mmm|image 3|30|31|32|33|5001003,43000003|" and its type code.
        POIRecordList<LandmarkRecord> list(8);
        set.ListLandmarks(list);
        std::map<uint32_t, std::string> out;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const LandmarkRecord& r = *list.GetAt(i);
            std::string s(reinterpret_cast<const char*>(r.buffers[0]), r.header[kLandmarkDataLengthWord]);
            s += "|" +
                 std::string(reinterpret_cast<const char*>(r.buffers[1]), r.header[kLandmarkImageLengthWord]);
            for (uint32_t v : r.extra)
                s += "|" + std::to_string(v);
            s += "|" + std::to_string(r.x) + "," + std::to_string(r.y) + "|" + std::to_string(r.typeCode);
            out[r.header[kLandmarkIdLowWord]] = s;
        }
        return out;
    }
    template <class T> std::vector<T> Records(const std::string& name) {
        std::ifstream in(m_dir.File("geo/" + name), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing file gives no records, and a part record at the end is dropped by the
        // division.
        std::vector<T> out(bytes.size() / T::kSize);
        for (size_t i = 0; i < out.size(); ++i)
            out[i].Read(reinterpret_cast<const uint8_t*>(bytes.data()) + i * T::kSize);
        return out;
    }
    std::string FileBytes(const std::string& name) {
        std::ifstream in(m_dir.File("geo/" + name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Empty areas or codes mean no restriction. The record type of out has to match the search,
    // POIPlainRecord for the plain one and LandmarkRecord for the whole one, since the base array
    // carries no type.
    int32_t Search(LandmarkPOISet& set, std::vector<uint32_t> areas, std::vector<uint16_t> codes,
                   CPtrArray& out, bool whole = false) {
        CDynArray<uint32_t> a(4);
        poitest::Fill(a, areas);
        CDynArray<uint16_t> c(4);
        poitest::Fill(c, codes);
        POISearchRequest request;
        request.results = &out;
        request.areas = &a;
        request.typeCodes = &c;
        return whole ? set.SearchLandmarks(&request) : set.SearchPlain(&request);
    }

    POISetManager m_manager;
    std::vector<LandmarkPOISet*> m_sets;
};

TEST_F(LandmarkSetTest, TheBuildLaysOutDenseCellsOfOneGroupAndTheSearchesWalkThem) {
    LandmarkPOISet* set = Make(u"lm");
    // The build sorts by cell: the two landmarks of cell 3 get indexes 0 and 1, landmark 3 of cell
    // 5 index 2 and landmark 1 of cell 9 index 3.
    ASSERT_EQ(AddAll(*set, {{1, 9}, {2, 3}, {3, 5}, {4, 3}}), 1);
    EXPECT_FALSE(set->IsModified()) << "a rebuild writes once built";

    const std::vector<POIGnxRecord> cells = Records<POIGnxRecord>("lm/landmarks.gnx");
    ASSERT_EQ(cells.size(), 10u) << "grid indexes 0 to 9";
    struct Cell {
        int32_t first, group;
        uint16_t count, groups;
    };
    // An empty cell holds the totals so far: cell 4 says first landmark 2 and first group 1, the
    // very values cell 5 starts from. The table ends with cell 9, the last one occupied, though
    // the set has 16 grids.
    const Cell want[10] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 2, 1}, {2, 1, 0, 0},
                           {2, 1, 1, 1}, {3, 2, 0, 0}, {3, 2, 0, 0}, {3, 2, 0, 0}, {3, 2, 1, 1}};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(cells[i].firstPOI, want[i].first) << i;
        EXPECT_EQ(cells[i].firstGroup, want[i].group) << i;
        EXPECT_EQ(cells[i].poiCount, want[i].count) << i;
        EXPECT_EQ(cells[i].groupCount, want[i].groups) << i;
    }
    const std::vector<POIGnfRecord> groups = Records<POIGnfRecord>("lm/landmarks.gnf");
    ASSERT_EQ(groups.size(), 3u);
    for (size_t g = 0; g < 3; ++g)
        EXPECT_EQ(groups[g].typeCode, kLandmarkCategoryId);
    EXPECT_EQ(groups[0].poiCount, 2);
    EXPECT_EQ(Records<LandmarkIdxRecord>("lm/landmarks.idx").size(), 4u);
    EXPECT_EQ(Records<LandmarkRctRecord>("lm/landmarks.rct").size(), 4u);
    EXPECT_EQ(Records<POILocRecord>("lm/landmarks.loc").size(), 4u);
    POICategoryRef landmark;
    ASSERT_TRUE(POICategory::FindById(set->Categories(), kLandmarkCategoryId, landmark, false));
    EXPECT_EQ(POICategory::GetCount(landmark, false), 4);

    POIRecordList<POIPlainRecord> found(4);
    EXPECT_EQ(Search(*set, {5}, {}, found), 0);
    ASSERT_EQ(found.Count(), 1u);
    EXPECT_EQ(found.GetAt(0)->typeCode, kLandmarkCategoryId);
    EXPECT_EQ(found.GetAt(0)->gridId, 5);
    EXPECT_EQ(found.GetAt(0)->poiIndex, 2);
    EXPECT_EQ(found.GetAt(0)->x, 5001003);
    found.Clear();
    Search(*set, {}, {}, found);
    EXPECT_EQ(found.Count(), 4u) << "no areas, no codes: every landmark";
    found.Clear();
    Search(*set, {}, {kLandmarkCategoryId}, found);
    EXPECT_EQ(found.Count(), 4u);
    found.Clear();
    Search(*set, {3, 9}, {50}, found);
    EXPECT_EQ(found.Count(), 0u);

    POIRecordList<LandmarkRecord> whole(4);
    Search(*set, {3}, {}, whole, true);
    ASSERT_EQ(whole.Count(), 2u);
    EXPECT_EQ(whole.GetAt(0)->gridId, 3);
    EXPECT_NE(whole.GetAt(0)->buffers[0], nullptr);
}

TEST_F(LandmarkSetTest, BlocksStayByteIdenticalThroughRebuilds) {
    LandmarkPOISet* set = Make(u"lm");
    ASSERT_EQ(AddAll(*set, {{1, 9}, {2, 3}, {3, 5}, {4, 3}}), 1);
    std::map<uint32_t, std::string> before = Contents(*set);
    ASSERT_EQ(before.size(), 4u);

    // Cell 1 comes before the cells in use, so this insert moves the existing landmarks one index
    // up, while their contents must not change.
    std::unique_ptr<LandmarkRecord> fifth(Landmark(5, 1));
    ASSERT_EQ(set->AddLandmark(*fifth), 1);
    std::map<uint32_t, std::string> after = Contents(*set);
    ASSERT_EQ(after.size(), 5u);
    for (const auto& [id, content] : before)
        EXPECT_EQ(after[id], content) << id;

    // Index 1 is now one of the two landmarks of cell 3; its id is read rather than assumed, so
    // the test does not depend on their order.
    LandmarkRecord second;
    second.poiIndex = 1;
    ASSERT_EQ(set->ReadLandmark(second), 1);
    const uint32_t secondId = second.header[kLandmarkIdLowWord];
    EXPECT_EQ(set->DeletePOI(1, 1), 0) << "only mode 0";
    ASSERT_EQ(set->DeletePOI(1, 0), 1);
    EXPECT_EQ(set->GetPOICount(), 4);
    std::map<uint32_t, std::string> deleted = Contents(*set);
    EXPECT_EQ(deleted.count(secondId), 0u);
    for (const auto& [id, content] : deleted)
        EXPECT_EQ(content, after[id]) << id;
    // The blocks of the deleted landmark left the files with it.
    size_t blocks = 0;
    // landmarks.dat is expected to hold the model blocks alone: "model " and the number, then as
    // many padding letters as the id says, so landmark 5 counts 7 + 5 = 12 bytes.
    for (const auto& [id, content] : deleted)
        blocks += std::string("model " + std::to_string(id)).size() + id;
    EXPECT_EQ(FileBytes("lm/landmarks.dat").size(), blocks);

    LandmarkRecord past;
    past.poiIndex = set->GetPOICount();
    EXPECT_EQ(set->ReadLandmark(past), 0);
    EXPECT_EQ(past.buffers[0], nullptr);
}

TEST_F(LandmarkSetTest, UnknownCategoriesAreSkippedAndTheProbeTakesOnlyWholeSets) {
    LandmarkPOISet* set = Make(u"lm");
    std::unique_ptr<LandmarkRecord> stranger(Landmark(7, 2, 4000));
    EXPECT_EQ(set->AddLandmark(*stranger), 1) << "skipped, still 1";
    EXPECT_EQ(set->GetPOICount(), 0);
    ASSERT_EQ(AddAll(*set, {{1, 2}, {2, 4}}), 1);
    ASSERT_TRUE(set->Save(false));

    std::filesystem::copy(m_dir.File("geo/lm"), m_dir.File("geo/skipped"));
    // The file is empty: its being there is what keeps the probe from taking the folder.
    std::ofstream(m_dir.File("geo/skipped/skip")) << "";
    std::filesystem::copy(m_dir.File("geo/lm"), m_dir.File("geo/broken"));
    std::filesystem::remove(m_dir.File("geo/broken/landmarks.gnx"));

    EXPECT_EQ(m_manager.ProbeSetFolder(W(u"skipped"), W(u"\\geo\\")), -1);
    EXPECT_EQ(m_manager.ProbeSetFolder(W(u"broken"), W(u"\\geo\\")), -1) << "landmarks without cells";
    // The probed set is reached through the manager by its id and does not go into m_sets. The two
    // refused folders are copies of this one, so they differ from it by the one file added or
    // removed.
    const int32_t id = m_manager.ProbeSetFolder(W(u"lm"), W(u"\\geo\\"));
    ASSERT_GE(id, 0);
    POISet* probed = m_manager.FindSetById(id);
    ASSERT_NE(probed, nullptr);
    EXPECT_EQ(probed->GetInfo().kind, kPOISetKindLandmarks);
    EXPECT_EQ(probed->GetPOICount(), 2);
    LandmarkRecord read;
    read.setId = id;
    read.poiIndex = 1;
    EXPECT_EQ(m_manager.LoadLandmark(read), 1);
    EXPECT_EQ(read.typeCode, kLandmarkCategoryId);
    POICategoryRef landmark;
    EXPECT_TRUE(m_manager.GetCategory(kLandmarkCategoryId, landmark))
        << "its category entered the manager's tree";
}

TEST_F(LandmarkSetTest, FailedWritesLeaveTheSetModifiedAndTheFilesAsTheyWere) {
    LandmarkPOISet* set = Make(u"lm");
    ASSERT_EQ(AddAll(*set, {{1, 2}, {2, 4}}), 1);
    const std::string idx = FileBytes("lm/landmarks.idx"), dat = FileBytes("lm/landmarks.dat");
    const std::map<uint32_t, std::string> before = Contents(*set);

    // The rectangles fail while the headers and blocks are compared: one file that cannot be
    // written must leave the others unreplaced too, or the tables would disagree with each other.
    g_failing = "landmarks.rct";
    EXPECT_EQ(AddAll(*set, {{3, 6}}), 0);
    EXPECT_EQ(FileBytes("lm/landmarks.idx"), idx);
    EXPECT_EQ(FileBytes("lm/landmarks.dat"), dat);
    EXPECT_EQ(Contents(*set), before) << "the old files read again";
    EXPECT_EQ(set->GetPOICount(), 2);

    g_failing = "landmarks.typ2";
    set->SetAuxFlag(3);
    // The extra category gives Save something to write into landmarks.typ2, the file made to fail.
    // The set has to stay modified after the failure, so that the next Save(false) writes both
    // categories, the landmark one and this.
    POICategoryRef other;
    POICategory::Create(other, 60, 2, W(u"Other"), W(u"other"), {0, 255}, 0);
    ASSERT_TRUE(set->AddCategory(other));
    EXPECT_FALSE(set->Save(false));
    EXPECT_TRUE(set->IsModified());
    g_failing = nullptr;
    EXPECT_TRUE(set->Save(false)) << "the next save writes it";
    EXPECT_FALSE(set->IsModified());
    EXPECT_EQ(Records<POICategoryRecord>("lm/landmarks.typ2").size(), 2u);
}

TEST_F(LandmarkSetTest, IntegrationTakesTheCountCellByCellAndRangesItsProgress) {
    LandmarkPOISet* source = Make(u"source");
    ASSERT_EQ(AddAll(*source, {{1, 7}, {2, 2}, {3, 7}, {4, 2}, {5, 9}, {6, 7}}), 1);
    LandmarkPOISet* target = Make(u"target");
    CDynArray<uint32_t> cells(2);
    // The list's order counts, not the grid's: with 4 to take, cell 7 gives its landmarks 1, 3 and
    // 6 and cell 2 just its first. In grid order landmarks 2 and 4 of cell 2 would both come, and
    // then two of cell 7.
    cells.Append(7);
    cells.Append(2);
    ProgressHandle progress("integrate", &Record);
    ASSERT_TRUE(target->Integrate(source, 4, &cells, &progress));
    ASSERT_TRUE(target->Save(false));
    std::map<uint32_t, std::string> taken = Contents(*target);
    std::vector<uint32_t> ids;
    for (const auto& [id, content] : taken)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 6})) << "the three of cell 7, then one of cell 2";
    ASSERT_FALSE(g_ranges.empty());
    EXPECT_EQ(g_ranges.back(), target->BulkAddSteps(4) + target->BuildSteps(4) + 0 * 6 + 7);

    // Without a list: the first n by index, after the landmarks the target holds.
    LandmarkPOISet* all = Make(u"all");
    ASSERT_EQ(AddAll(*all, {{9, 1}}), 1);
    ASSERT_TRUE(all->Integrate(source, 2, nullptr, nullptr));
    EXPECT_EQ(all->GetPOICount(), 3);
}

TEST_F(LandmarkSetTest, ACellTakesAtMost65535Landmarks) {
    LandmarkPOISet* set = Make(u"full");
    POIRecordList<LandmarkRecord> list(1024);
    // One more than a cell can hold, 65536 in all, with x from 1000000 to 1000999 so that they all
    // fall into cell 1. No blocks are filled in: the padding that Landmark adds grows with the id
    // and would come to about 2 GB here.
    for (uint32_t i = 0; i < kLandmarkCellLimit + 1; ++i) {
        auto* r = new LandmarkRecord();
        r->typeCode = kLandmarkCategoryId;
        r->x = 1000000 + int32_t(i % 1000);
        r->y = 43000000;
        list.Append(r);
    }
    // The 0 tells that something was left out, not that nothing was added: the other 65535 are in
    // the set and its files.
    EXPECT_EQ(set->AddLandmarks(list), 0) << "one refused";
    EXPECT_EQ(set->FullCellRefusals(), 1u);
    EXPECT_EQ(set->GetPOICount(), int32_t(kLandmarkCellLimit));
    const std::vector<POIGnxRecord> cells = Records<POIGnxRecord>("full/landmarks.gnx");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1].poiCount, kLandmarkCellLimit);
}

TEST_F(LandmarkSetTest, TablesThatDisagreeWithTheirFilesAreNotRead) {
    LandmarkPOISet* set = Make(u"lm");
    ASSERT_EQ(AddAll(*set, {{1, 2}, {2, 4}, {3, 4}}), 1);
    // Freed before its files are changed, and taken off m_sets so that TearDown does not free it
    // again.
    HeapDelete(set);
    m_sets.clear();
    // The second header points past landmarks.dat; the rectangles lack the last landmark.
    std::string idx = FileBytes("lm/landmarks.idx");
    // Headers are 52 bytes long, so this is byte 12 of the second one. 0xF0 is 240, far beyond the
    // 8 + 9 + 10 = 27 bytes that the three models take.
    idx[1 * 52 + 12] = char(0xF0);
    std::ofstream(m_dir.File("geo/lm/landmarks.idx"), std::ios::binary) << idx;
    std::string rct = FileBytes("lm/landmarks.rct");
    // A rectangle is four 32-bit values, 16 bytes: 32 keeps the first two whole, and the 8 more
    // are half of the third.
    std::ofstream(m_dir.File("geo/lm/landmarks.rct"), std::ios::binary) << rct.substr(0, 32 + 8);

    auto* reopened =
        static_cast<LandmarkPOISet*>(OpenLandmarkPOISet(W(u"lm"), 5, W(u"\\geo\\lm"), &m_manager));
    ASSERT_NE(reopened, nullptr);
    m_sets.push_back(reopened);
    // The damaged set still opens; the damage shows when a landmark is read, and a failed read
    // leaves both block pointers null.
    ASSERT_EQ(reopened->State(), kPOISetOpen);
    Place(*reopened);
    for (int32_t i : {1, 2}) {
        LandmarkRecord r;
        r.poiIndex = i;
        EXPECT_EQ(reopened->ReadLandmark(r), 0) << i;
        EXPECT_EQ(r.buffers[0], nullptr) << i;
        EXPECT_EQ(r.buffers[1], nullptr) << i;
    }
    LandmarkRecord r;
    r.poiIndex = 0;
    EXPECT_EQ(reopened->ReadLandmark(r), 1);
    POIRecordList<LandmarkRecord> listed(4);
    EXPECT_EQ(reopened->ListLandmarks(listed), 1);
}

} // namespace
