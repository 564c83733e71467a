/*
 * Edits main POI sets in place and checks the result against sets built whole from the same
 * places. Record turns a Place into a detail record, which Build sends through the bulk add and
 * Add through a single insert; Describe reads a POI back as one line, so that whole sets compare
 * as lists of strings, and FileBytes lets the tables on disk be compared. The later tests move a
 * set from grids A to grids B with Regrid, or replace its group table first. POIs lie in cell,
 * then type order, which decides the indexes the tests expect.
 */
#include "poi/MainPOISet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/POICategory.h"
#include "poi/POISetManager.h"

namespace {

using poitest::W;

// Grids "A": a million units wide from x 0, ids 500 to 507 (grid indexes 0 to 7). Grids "B": two
// million wide from x 1000000, ids 600 to 603; west of that no grid of B is installed.
uint32_t CellOfA(int32_t x, int32_t, void*) {
    return x >= 0 && x < 8000000 ? 500u + uint32_t(x / 1000000) : 999u;
}
uint32_t CellOfB(int32_t x, int32_t, void*) {
    // The entries of kPlaces fall into cells 601 (x 3200000 to 3400000) and 603 (7100000 and
    // 7200000), in the same order as under A. An x of 500000 gives 999, which neither list of ids
    // holds.
    return x >= 1000000 && x < 9000000 ? 600u + uint32_t((x - 1000000) / 2000000) : 999u;
}

// otherName is null where there is none; a missing phone is an empty text instead, since Record
// dereferences it.
struct Place {
    const char* name;
    const char* otherName;
    uint16_t type;
    int32_t x, y;
    std::vector<const char*> streets;
    const char* city;
    const char* postcode;
    const char* phone;
};

// In cell, then type order, and the names of each cell ascending, so that one insert after the other
// meets the order the build writes.
const std::vector<Place> kPlaces = {
    {"Apotheke", nullptr, 10, 3200000, 43730000, {"Rue Grimaldi"}, "Monaco", "98000", "555 1234"},
    {"Bank", "Banque", 10, 3300000, 43731000, {"Rue B", "Rue A"}, "Monaco", "98000", ""},
    {"Cafe", nullptr, 12, 3400000, 43732000, {}, "Monaco", "", ""},
    {"Kiosk", nullptr, 11, 7100000, 43700000, {"Avenue"}, "Beausoleil", "06240", ""},
    {"Zoo", nullptr, 12, 7200000, 43701000, {}, "", "", ""},
};

int32_t g_regridEvents = 0;
int32_t CountRegrid(uint32_t, CEventPayload*) {
    ++g_regridEvents;
    return 0;
}
int32_t g_steps = 0;
int32_t CountSteps(int32_t code, int32_t value, const char16_t*) {
    if (code == kProgressAdvanced) g_steps += value;
    return 0;
}

class MainPOISetEditTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        SetText("Directories", "LRSaveDir", "\\save");
    }
    // Frees what m_sets still holds. A test that frees a set itself pops it from the list, so that
    // none is freed twice.
    void TearDown() override {
        for (MainPOISet* set : m_sets)
            HeapDelete(set);
        PlacesFixture::TearDown();
    }

    MainPOISet* Make(const char16_t* name, bool gridsB = false) {
        std::u16string folder = u"\\sets\\";
        folder += name;
        auto* set = static_cast<MainPOISet*>(
            CreateMainPOISet(W(name), int32_t(m_sets.size()), W(folder.c_str()), &m_manager));
        m_sets.push_back(set);
        Grids(set, gridsB);
        for (uint16_t type : {10, 11, 12}) {
            POICategoryRef category;
            POICategory::Create(category, type, 2, W(u"Type"), W(u"type"), {0, 255}, 0);
            EXPECT_TRUE(set->AddCategory(category));
        }
        return set;
    }
    // The id list and the locator have to be changed together, as the locator answers with ids of
    // that list. The regrid test calls this again to put other grids under a set already built.
    static void Grids(MainPOISet* set, bool gridsB) {
        CDynArray<uint32_t> ids(8);
        for (uint32_t id = gridsB ? 600 : 500; id < (gridsB ? 604u : 508u); ++id)
            ids.Append(id);
        set->SetLevelGridIds(ids);
        set->SetGridLocator(gridsB ? CellOfB : CellOfA, nullptr);
    }
    static void AddName(OwnedPtrArray<POINameEntry>& list, const char* text, int32_t language = 0) {
        POINameEntry entry;
        entry.text = POIDuplicateText(text, -1);
        entry.language = language;
        list.AppendCopy(&entry);
    }
    static POIDetailRecord* Record(const Place& p) {
        auto* record = new POIDetailRecord(0, 0);
        record->typeCode = p.type;
        record->x = p.x;
        record->y = p.y;
        AddName(record->names, p.name);
        if (p.otherName) AddName(record->names, p.otherName, 5);
        for (const char* s : p.streets)
            AddName(record->streets, s);
        // The constructor leaves a reference-counted address in the record; it is released before
        // the pointer is overwritten, or it would leak.
        record->address->Release();
        record->address = HeapNew<AddressCombination>(p.city, "", p.postcode, uint8_t(5), uint8_t(7));
        if (*p.phone) record->SetField('P', p.phone, -1);
        return record;
    }
    static int32_t Add(MainPOISet* set, const Place& p) {
        POIDetailRecord* record = Record(p);
        const int32_t added = set->AddPOI(*record);
        delete record;
        return added;
    }
    static void Build(MainPOISet* set, const std::vector<Place>& places) {
        // The bulk add has a set order: announce the count, switch bulk adding on, add, end it,
        // switch it off, then save. A failing ASSERT ends this helper alone; the test that called
        // it goes on.
        ASSERT_TRUE(set->BeginBulkAdd(int32_t(places.size()), nullptr));
        set->SetBulkAdding(true);
        for (const Place& p : places)
            ASSERT_EQ(Add(set, p), 1) << p.name;
        ASSERT_EQ(set->EndBulkAdd(nullptr), 1);
        set->SetBulkAdding(false);
        ASSERT_TRUE(set->Save(false));
    }
    std::string FileBytes(const char16_t* set, const char* name) const {
        // The set name is narrowed character by character, which works for the plain ASCII names
        // used here. A missing file reads just like an empty one.
        std::string folder(set, set + std::char_traits<char16_t>::length(set));
        const std::string path = m_dir.File("sets/" + folder + "/" + name);
        if (!std::filesystem::exists(path)) return {};
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // What a POI reads back as, in one line.
    static std::string Describe(MainPOISet* set, int32_t i) {
        // Leaves out the index and the name languages, so a POI gives the same line wherever it
        // lies in a set; the grid id is part of it. "(none)" stands for a POI that cannot be read.
        POIDetailRecord back(i, 0);
        if (set->ReadPOI(back, 1) != 1) return "(none)";
        std::string s;
        for (uint32_t k = 0; k < back.names.Count(); ++k)
            s += std::string(back.names.GetAt(k)->text) + "/";
        s += " t" + std::to_string(back.typeCode) + " g" + std::to_string(back.gridId) + " " +
             std::to_string(back.x) + "," + std::to_string(back.y) + " |";
        for (uint32_t k = 0; k < back.streets.Count(); ++k)
            s += std::string(back.streets.GetAt(k)->text) + ";";
        s += "|" + std::string(back.phone ? back.phone : "");
        if (back.address) {
            for (uint32_t k = 0; k < back.address->cityNames.Count(); ++k)
                s += "|" + std::string(back.address->cityNames.GetAt(k)->GetBuffer());
            s += "|" +
                 std::string(back.address->postcode.GetBuffer() ? back.address->postcode.GetBuffer() : "");
        }
        return s;
    }
    static std::vector<std::string> DescribeAll(MainPOISet* set) {
        std::vector<std::string> out;
        // A POI marked as deleted keeps its index and still reads; the mark is added to its line.
        for (int32_t i = 0; i < set->GetPOICount(); ++i)
            out.push_back(Describe(set, i) + (set->IsDeleted(i) ? " deleted" : ""));
        return out;
    }

    POISetManager m_manager;
    std::vector<MainPOISet*> m_sets;
};

const char* const kSetFiles[] = {"poi.loc", "poi.inf", "poi.ccp", "poi.gnx", "poi.gnf", "poi.nms",
                                 "poi.nlu", "poi.nix", "poi.snm", "poi.slu", "poi.six", "poi.cnm",
                                 "poi.clu", "poi.cix", "poi.pnm", "poi.plu", "poi.pho", "poi.fts"};

TEST_F(MainPOISetEditTest, InsertingOneByOneWritesTheFilesOfTheBuild) {
    MainPOISet* built = Make(u"Built");
    Build(built, kPlaces);
    MainPOISet* edited = Make(u"Edited");
    // No bulk add is begun here, so AddPOI has to insert into tables that already hold the POIs
    // before it.
    for (const Place& p : kPlaces)
        ASSERT_EQ(Add(edited, p), 1) << p.name;
    ASSERT_TRUE(edited->Save(false));
    for (const char* file : kSetFiles)
        EXPECT_EQ(FileBytes(u"Edited", file), FileBytes(u"Built", file)) << file;
    // Two missing files would compare equal, so one is checked to hold something.
    EXPECT_FALSE(FileBytes(u"Built", "poi.gnx").empty());
    EXPECT_EQ(DescribeAll(edited), DescribeAll(built));
    EXPECT_EQ(DescribeAll(edited)[1], "Bank/Banque/ t10 g503 3300000,43731000 |Rue B;Rue A;||Monaco|98000");
}

TEST_F(MainPOISetEditTest, InsertsIntoABuiltSetKeepEveryPOIWholeAndTheMarksOnTheirPOIs) {
    MainPOISet* set = Make(u"S");
    Build(set, kPlaces);
    ASSERT_EQ(set->DeletePOI(3, 1), 1); // Kiosk marked
    // Taken after the marking, so the kiosk's line ends in " deleted" and carries the mark along
    // as the inserts below move it from index 3 to 7.
    std::vector<std::string> expected = DescribeAll(set);
    const std::string streets = FileBytes(u"S", "poi.snm");

    struct Case {
        Place place;
        int32_t at;            // where it lands
        size_t newStreetBytes; // what the street names file grows by
    };
    // Text is stored with its terminator: "Allee" adds 6 bytes, "Zeta" and "Beta" 5 each. The
    // index counts the POIs that come before: Deli follows Apotheke, Bank, Bar and Cafe, hence 4,
    // and Eis follows Deli but precedes the kiosk's type 11, hence 5.
    const Case cases[] = {
        // A new type in cell 3 (a group between 10 and 12); a new street before every other.
        {{"Bar", nullptr, 11, 3500000, 43733000, {"Allee"}, "Monaco", "98000", ""}, 2, 6},
        // An existing street adds no text; a new postcode and city move the address offsets.
        {{"Deli", nullptr, 12, 3600000, 43734000, {"Rue Grimaldi"}, "Cap", "06190", ""}, 4, 0},
        // Two new names and two new streets, first in their cell.
        {{"Eis", "Glace", 10, 7300000, 43702000, {"Zeta", "Beta"}, "", "", "1"}, 5, 10},
        // No street, no address.
        {{"Aaa", nullptr, 10, 100000, 0, {}, "", "", ""}, 0, 0},
    };
    size_t streetBytes = streets.size();
    for (const Case& c : cases) {
        ASSERT_EQ(Add(set, c.place), 1) << c.place.name;
        ASSERT_TRUE(set->Save(false));
        streetBytes += c.newStreetBytes;
        EXPECT_EQ(FileBytes(u"S", "poi.snm").size(), streetBytes) << c.place.name;
        // The new POI reads back whole where it landed; every other POI as it was.
        MainPOISet* alone = Make(u"Alone");
        // The same POI in an otherwise empty set gives the line to expect, whatever its neighbours
        // in S.
        ASSERT_EQ(Add(alone, c.place), 1);
        std::string mine = Describe(alone, 0);
        expected.insert(expected.begin() + c.at, mine);
        EXPECT_EQ(DescribeAll(set), expected) << c.place.name;
        // Freed, popped and its folder removed, so that the next round's Alone starts without
        // files.
        HeapDelete(alone);
        m_sets.pop_back();
        std::filesystem::remove_all(m_dir.File("sets/Alone"));
    }
    // The same address as the first POI: no new poi.ccp record.
    const size_t addresses = FileBytes(u"S", "poi.ccp").size();
    ASSERT_EQ(Add(set, {"Fab", nullptr, 12, 3700000, 43735000, {}, "Monaco", "98000", ""}), 1);
    ASSERT_TRUE(set->Save(false));
    EXPECT_EQ(FileBytes(u"S", "poi.ccp").size(), addresses);
    EXPECT_TRUE(FileBytes(u"S", "poi.nlu").empty()) << "the POI names keep no bucket table";

    // Removing POIs (mode 0): the others read as they were, the mark stays on the kiosk.
    std::vector<std::string> before = DescribeAll(set);
    // The second index counts after the first removal: 0 takes Aaa, then 3 is Cafe, behind
    // Apotheke, Bank and Bar.
    for (int32_t i : {0, 3}) {
        ASSERT_EQ(set->DeletePOI(i, 0), 1);
        before.erase(before.begin() + i);
        EXPECT_EQ(DescribeAll(set), before) << i;
    }
    // Stays false if the kiosk is missing altogether, so the check also catches its loss.
    bool kioskMarked = false;
    for (const std::string& d : before)
        if (d.rfind("Kiosk/", 0) == 0) kioskMarked = d.find(" deleted") != std::string::npos;
    EXPECT_TRUE(kioskMarked);
    EXPECT_EQ(set->DeletePOI(set->GetPOICount(), 0), 0) << "past the set";
    ASSERT_TRUE(set->Save(true));
}

TEST_F(MainPOISetEditTest, TheCellTablesFollowEachPOIInAndOut) {
    MainPOISet* set = Make(u"G");
    Build(set, kPlaces);
    // Gives the tables as saved: for each cell its first POI, first group, POI count and group
    // count, then one string of the groups as type x count. The grid info is changed directly
    // below, with no POI added, so the set is marked modified by hand before the save.
    auto cells = [&] {
        set->MarkModified();
        EXPECT_TRUE(set->Save(false));
        std::vector<std::string> out;
        const std::string gnx = FileBytes(u"G", "poi.gnx");
        for (size_t k = 0; k + POIGnxRecord::kSize <= gnx.size(); k += POIGnxRecord::kSize) {
            POIGnxRecord r;
            r.Read(reinterpret_cast<const uint8_t*>(gnx.data()) + k);
            out.push_back(std::to_string(r.firstPOI) + "," + std::to_string(r.firstGroup) + "," +
                          std::to_string(r.poiCount) + "," + std::to_string(r.groupCount));
        }
        const std::string gnf = FileBytes(u"G", "poi.gnf");
        std::string groups;
        for (size_t k = 0; k + POIGnfRecord::kSize <= gnf.size(); k += POIGnfRecord::kSize) {
            POIGnfRecord r;
            r.Read(reinterpret_cast<const uint8_t*>(gnf.data()) + k);
            groups += std::to_string(r.typeCode) + "x" + std::to_string(r.poiCount) + " ";
        }
        out.push_back(groups);
        return out;
    };
    using Cells = std::vector<std::string>;
    EXPECT_EQ(cells(), (Cells{"0,0,0,0", "0,0,0,0", "0,0,0,0", "0,0,3,2", "3,2,0,0", "3,2,0,0", "3,2,0,0",
                              "3,2,2,2", "10x2 12x1 11x1 12x1 "}));
    // Past the table: cells 8 and 9 made empty where cell 7 ended, then cell 10 with the POI.
    EXPECT_EQ(set->PlaceInGridInfo(10, 11), 5);
    // A new type in cell 3 goes between 10 and 12; later cells' first group + 1.
    EXPECT_EQ(set->PlaceInGridInfo(3, 11), 2);
    EXPECT_EQ(cells(), (Cells{"0,0,0,0", "0,0,0,0", "0,0,0,0", "0,0,4,3", "4,3,0,0", "4,3,0,0", "4,3,0,0",
                              "4,3,2,2", "6,5,0,0", "6,5,0,0", "6,5,1,1", "10x2 11x1 12x1 11x1 12x1 11x1 "}));
    // The last of a type takes its group; an empty cell changes nothing.
    set->RemoveFromGridInfo(3, 11);
    // Cell 5 has no POIs and cell 42 lies past the table; both calls must leave the tables alone.
    set->RemoveFromGridInfo(5, 10);
    set->RemoveFromGridInfo(42, 10);
    EXPECT_EQ(cells(), (Cells{"0,0,0,0", "0,0,0,0", "0,0,0,0", "0,0,3,2", "3,2,0,0", "3,2,0,0", "3,2,0,0",
                              "3,2,2,2", "5,4,0,0", "5,4,0,0", "5,4,1,1", "10x2 12x1 11x1 12x1 11x1 "}));
    EXPECT_EQ(set->PlaceInGridInfo(-1, 10), -1);
}

TEST_F(MainPOISetEditTest, ARegridPlacesEveryPOIInTheNewCellsAndDropsThoseOutsideThem) {
    // Two more POIs so that one falls west of every grid of B: 3 groups in A's cells 0 and 3.
    std::vector<Place> places = kPlaces;
    places.insert(places.begin(), {"West", nullptr, 11, 500000, 43000000, {}, "", "", ""});
    MainPOISet* set = Make(u"R");
    Build(set, places);
    ASSERT_EQ(set->DeletePOI(2, 1), 1); // Bank marked
    ASSERT_TRUE(set->Save(false));

    // West is left out, as its x of 500000 has no grid in B. A fresh build of the rest is what the
    // regrid has to arrive at.
    std::vector<Place> inB(places.begin() + 1, places.end());
    MainPOISet* forB = Make(u"ForB", true);
    Build(forB, inB);

    Grids(set, true);
    static const uint32_t ids[] = {21};
    GetEventBus()->AddCallback(CountRegrid, ids, 1);
    g_regridEvents = 0;
    g_steps = 0;
    ProgressHandle progress("poi regrid", &CountSteps);
    // Counted before Regrid rewrites poi.gnf. There are five: one for West, two in cell 3 and two
    // in cell 7, so the steps come to 5 + 2 * 6 + 1 = 18.
    const uint32_t groups = uint32_t(FileBytes(u"R", "poi.gnf").size() / POIGnfRecord::kSize);
    EXPECT_EQ(set->Regrid(&progress), 1);
    GetEventBus()->RemoveCallback(CountRegrid);
    EXPECT_EQ(g_regridEvents, 1);
    EXPECT_EQ(g_steps, int32_t(groups + 2 * places.size() + 1));
    EXPECT_EQ(set->RegridKept(), inB.size());
    EXPECT_EQ(set->RegridDropped(), 1u);
    for (const char* file : {"poi.loc", "poi.gnx", "poi.gnf"})
        EXPECT_EQ(FileBytes(u"R", file), FileBytes(u"ForB", file)) << file;
    std::vector<std::string> want = DescribeAll(forB);
    // Nothing was deleted in the fresh build, so the mark expected on the bank is added by hand.
    for (std::string& d : want)
        if (d.rfind("Bank/", 0) == 0) d += " deleted";
    EXPECT_EQ(DescribeAll(set), want) << "every POI whole, the mark on the bank";
}

TEST_F(MainPOISetEditTest, ARegridOfNoPOIsEmptiesAndStampsTheSet) {
    MainPOISet* set = Make(u"Empty");
    g_steps = 0;
    ProgressHandle progress("poi regrid", &CountSteps);
    EXPECT_EQ(set->Regrid(&progress), 1);
    // The sum of the test above with nothing in the set: 0 groups + 2 * 0 POIs + 1.
    EXPECT_EQ(g_steps, 1);
    EXPECT_EQ(set->GetPOICount(), 0);
    EXPECT_EQ(set->State(), kPOISetOpen);
}

TEST_F(MainPOISetEditTest, ReplacingAPOIRemovesItAndInsertsTheNewOneInItsPlace) {
    MainPOISet* set = Make(u"P");
    Build(set, kPlaces);
    POIRecord record(0, 0);
    record.SetName("Bazar", -1);
    record.typeCode = 11; // the kiosk's type: its run in cell 7
    // This x is in cell 7 again, and type 11 still goes ahead of Zoo's 12, so the new POI takes
    // index 3, the one the kiosk had.
    record.x = 7150000;
    record.y = 43700500;
    EXPECT_EQ(set->ReplacePOI(3, record, 0), 1);
    std::vector<std::string> names;
    for (const std::string& d : DescribeAll(set))
        names.push_back(d.substr(0, d.find('/')));
    EXPECT_EQ(names, (std::vector<std::string>{"Apotheke", "Bank", "Cafe", "Bazar", "Zoo"}));
    EXPECT_EQ(set->ReplacePOI(99, record, 0), 0) << "no such POI: nothing added";
    EXPECT_EQ(set->GetPOICount(), 5);
}

TEST_F(MainPOISetEditTest, ARegridReadsWhatTheGroupsCoverAndDropsTheRest) {
    struct Case {
        std::string groups;
        uint32_t kept, dropped;
    };
    // Against five POIs, a group of 2 reaches Apotheke and Bank and leaves three out. 2 + 60000
    // runs past the end, and just the five that exist are kept.
    const Case cases[] = {
        {poitest::Bytes<POIGnfRecord>({{10, 2}}), 2, 3},              // groups short of poi.loc
        {poitest::Bytes<POIGnfRecord>({{10, 2}, {12, 60000}}), 5, 0}, // past its end
        {std::string(), 0, 5},                                        // no groups at all
    };
    for (const Case& c : cases) {
        MainPOISet* set = Make(u"Bad");
        Build(set, kPlaces);
        std::ofstream(m_dir.File("sets/Bad/poi.gnf"), std::ios::binary | std::ios::trunc) << c.groups;
        // The file was changed behind the set, so whatever the set still holds of the old one is
        // given up before the regrid.
        set->ForgetFiles();
        // Waiting for its regrid, so that the regrid's reopening checks the files.
        set->SetState(kPOISetPendingRegrid);
        EXPECT_EQ(set->Regrid(nullptr), 1);
        EXPECT_EQ(set->State(), kPOISetOpen);
        EXPECT_EQ(set->RegridKept(), c.kept);
        EXPECT_EQ(set->RegridDropped(), c.dropped);
        EXPECT_EQ(set->GetPOICount(), int32_t(c.kept));
        for (int32_t i = 0; i < set->GetPOICount(); ++i)
            EXPECT_EQ(Describe(set, i).rfind(kPlaces[size_t(i)].name, 0), 0u) << i;
        // The folder goes as well, so that the next case builds into an empty one.
        HeapDelete(set);
        m_sets.pop_back();
        std::filesystem::remove_all(m_dir.File("sets/Bad"));
    }
}

} // namespace
