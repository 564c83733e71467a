// The city drawer over city files of the test's own (the readers' layouts, written byte by byte), grid
// cells it is told of, and icons and labels written down.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "data/DataFileRegistry.h"
#include "grfxengine/ImageRef.h"
#include "map/CityDrawer.h"
#include "map/LabelGrid.h"
#include "map/MapContext.h"
#include "testsupport/mapsketch/InstalledMapSet.h"

namespace {

constexpr int32_t kX = maptest::kMonacoX;
constexpr int32_t kY = maptest::kMonacoY;

// The defaults make a plain town of type 100 and class 5, so a test names only the fields it turns
// on.
struct City {
    std::string name;
    GeoPoint at;
    uint16_t type = 100;
    uint8_t cls = 5;
};

// Least significant byte first: 0x101 goes out as 01 01 00 00. The shifts fix that order whatever
// the byte order of the host.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// cities.dat / .cni / .nms and the large-city files, and the two cell indexes.
class CityFilesOnDisk {
public:
    explicit CityFilesOnDisk(const std::string& root) : m_folder(root + "/NA/cities/") {
        std::system(("mkdir -p '" + m_folder + "'").c_str());
    }
    // Cells of cities (each cell's records consecutive, in the order given).
    void Write(const std::vector<std::vector<City>>& cells, const std::vector<City>& large = {}) {
        // Record sizes follow from the pushes below: 40 bytes in cities.dat, 12 in a .cni index,
        // 24 in citiesl.map. The divisions by 12 and 24 rely on them, so a field added to a record
        // must change its divisor too.
        std::vector<uint8_t> dat, cni, nms, inx, lmap, lcni, lnms;
        // Adds one name to a pool and its index and returns the entry's number. The pool offset
        // must be stored before the text is appended, since it points at the length byte in front
        // of the name. That length is a single byte, so a name may have at most 255 characters.
        auto name = [](std::vector<uint8_t>& pool, std::vector<uint8_t>& index, const std::string& text) {
            const uint32_t at = uint32_t(index.size() / 12);
            Put32(index, uint32_t(pool.size()));
            index.push_back(0);
            index.insert(index.end(), 7, 0);
            pool.push_back(uint8_t(text.size()));
            pool.insert(pool.end(), text.begin(), text.end());
            return at;
        };
        // Counts records through all the cells without restarting, because the index entries are
        // record numbers in the whole of cities.dat.
        uint32_t record = 0;
        for (const auto& cell : cells) {
            // A cell's entry is the number of its first record, and the next entry is where it
            // ends. Two cells of one city each give 0, 1, 2.
            Put32(inx, record);
            for (const City& c : cell) {
                const uint32_t n = name(nms, cni, c.name);
                // The same id goes into each record, also for cities of a second cell; the tests
                // tie a grid to its cell through `positions`, not through this field.
                Put32(dat, 0x101);
                Put32(dat, uint32_t(c.at.x));
                Put32(dat, uint32_t(c.at.y));
                Put32(dat, n);
                dat.push_back(1);
                dat.push_back(0);
                Put16(dat, 0);
                Put16(dat, c.type);
                Put16(dat, c.cls);
                dat.insert(dat.end(), 16, 0);
                ++record;
            }
        }
        // The closing entry ends the last cell. With no cells at all it is the only one, a single
        // 0.
        Put32(inx, record);
        for (const City& c : large) {
            const uint32_t n = name(lnms, lcni, c.name);
            Put32(lmap, uint32_t(lmap.size() / 24)); // the cities.dat record of the same number
            Put32(lmap, n);
            lmap.push_back(1);
            lmap.insert(lmap.end(), 3, 0);
            Put32(lmap, uint32_t(c.at.x));
            Put32(lmap, uint32_t(c.at.y));
            // Class comes before type here, the reverse of the order in cities.dat.
            Put16(lmap, c.cls);
            Put16(lmap, c.type);
        }
        Save("cities.dat", dat);
        Save("cities.cni", cni);
        Save("cities.nms", nms);
        Save("cities.inx", inx);
        Save("citiesl.map", lmap);
        Save("citiesl.cni", lcni);
        Save("citiesl.nms", lnms);
    }
    // Opening with "wb" cuts an existing file to nothing first, so a test can call Write and then
    // replace one file with its own bytes. An empty vector still leaves a file of length 0.
    void Save(const char* file, const std::vector<uint8_t>& bytes) const {
        std::FILE* f = std::fopen((m_folder + file).c_str(), "wb");
        if (!f) return;
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::string m_folder;
};

// Answers the drawer's questions about images, styles and grids from plain fields, and records
// what is painted instead of painting it. A test sets the fields between frames to steer the next
// one.
class TestCities : public CityDrawer {
public:
    explicit TestCities(const CityDrawerSources& sources) : CityDrawer(sources) {}
    CDynArray<uint32_t> viewGrids;
    std::vector<uint32_t> cellsInRect;  // what the level-0 look-up finds
    std::vector<uint32_t> level1InRect; // and the level-1 one
    // Grid id to the number of its cell in cities.inx; an id not listed is answered with -1.
    std::map<uint32_t, int32_t> positions;
    std::vector<std::string> icons, labels;
    // Read when a style is looked up, so a change needs another LoadResources before the next
    // frame.
    bool withStyles = true;

protected:
    // One image per name, made at the first request. The drawer may keep the pointer, and
    // PaintIcon can turn it back into a name, because a std::map does not move its elements when
    // others are added.
    ImageRef* FindImage(const char* name) override {
        ImageRef& image = m_images[name];
        image.width = 12;
        image.height = std::string(name) == "sk3" ? 40 : 12;
        m_names[&image] = name;
        return &image;
    }
    // Lengths stay unscaled, so the pixel distances in the tests hold as written.
    int32_t ScaleX(int32_t length) override { return length; }
    int32_t ScaleY(int32_t length) override { return length; }
    int32_t LookUpStyle(MapContext*, const char*, int8_t* fontSize) override {
        *fontSize = withStyles ? 10 : 0;
        return withStyles ? 1 : -1;
    }
    void PaintIcon(MapContext*, RectPoint, ImageRef* image) override { icons.push_back(m_names[image]); }
    void PaintLabel(MapContext*, RectPoint, uint32_t, const CityItem& item, int32_t) override {
        labels.push_back(item.name);
    }
    const CDynArray<uint32_t>& ViewGrids() override { return viewGrids; }
    // The result replaces what `out` held. Any non-zero level bits select the level-1 list.
    void GridsInRect(uint32_t levelBits, const Rect&, CDynArray<uint32_t>& out) override {
        out.SetCount(0);
        for (uint32_t g : levelBits ? level1InRect : cellsInRect)
            out.Append(g);
    }
    int32_t GridPosition(uint32_t gridId) override {
        const auto it = positions.find(gridId);
        return it == positions.end() ? -1 : it->second;
    }

private:
    std::map<std::string, ImageRef> m_images;
    std::map<const ImageRef*, std::string> m_names;
};

class CityDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry.RegisterFixedFiles();
        LookAtLevel(10);
    }
    // Widens the view by an eighth at a time (800, 900, 1012, ...) until it reports the wanted
    // level. If none matches, the last width tried stays. The limit also keeps w * 3 within 32
    // bits. Call it before At(), whose results depend on the view.
    void LookAtLevel(int32_t level) {
        for (int32_t w = 800; w < 300000000; w += w / 8) {
            maptest::Frame(view, 320, 240, kX, kY, w, w * 3 / 4);
            if (view.ZoomLevel() == level) break;
        }
        const Rect screen = maptest::Screen(320, 240);
        // The context and the label grid follow the view only when told, so both are renewed after
        // the framing.
        context.UpdateWorldBounds(&screen);
        grid.Reset(screen);
    }
    // The view, the label grid and the resources are all in place before the drawer is handed out.
    // It points into the fixture, so it must not outlive the test.
    std::unique_ptr<TestCities> Drawer() {
        CityDrawerSources sources;
        sources.registry = &registry;
        auto d = std::make_unique<TestCities>(sources);
        d->SetView(&view);
        d->SetLabelGrid(&grid);
        d->LoadResources(&context);
        return d;
    }
    void Frame(TestCities& d) {
        // Without the reset, labels placed in the frame before would still hold their room and
        // could keep this frame's labels out.
        grid.Reset(maptest::Screen(320, 240));
        d.icons.clear();
        d.labels.clear();
        d.BeginDraw();
        d.PrepareDraw(&context);
        d.Draw(&context);
    }
    // The world point under a pixel of the current view; cities placed with it stay at known
    // pixels only while the view is unchanged.
    GeoPoint At(int32_t x, int32_t y) const {
        GeoPoint s{x, y}, w;
        view.ScreenToWorld(&s, &w, 1);
        return w;
    }
    std::vector<std::string> Listed(const TestCities& d) const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < d.DrawCount(); ++i)
            out.push_back(d.DrawItem(i)->name);
        return out;
    }

    // The order of these members matters: `files` takes its folder from `set`, and `context` takes
    // the address of `view`.
    testsupport::InstalledMapSet set;
    DataFileRegistry registry;
    CityFilesOnDisk files{set.Root()};
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    LabelGrid grid;
};

TEST_F(CityDrawerTest, FarOutTheLargeCitiesInsideOneAndAHalfViewsAreListed) {
    LookAtLevel(2);
    const Rect& v = view.VisibleRect();
    const int32_t w = v.right - v.left;
    // Edge lies a fifth of the view's width past the right side and is still listed, in spite of
    // class 0; Far lies a whole width past it and is not, in spite of class 7.
    files.Write({}, {{"Near", At(100, 100), 100, 7},
                     {"Station", At(200, 100), 110, 1},
                     {"Edge", {v.right + w / 5, kY}, 144, 0},
                     {"Far", {v.right + w, kY}, 100, 7}});
    auto d = Drawer();
    Frame(*d);
    EXPECT_EQ(d->LastSource(), CityDrawer::Source::kLarge);
    EXPECT_EQ(Listed(*d), (std::vector<std::string>{"Near", "Station", "Edge"}));
}

TEST_F(CityDrawerTest, TheSourceFollowsTheGridsInView) {
    files.Write({{{"Town", At(100, 100)}}});
    auto d = Drawer();
    // Both grids lead to cell 0, so only the source can differ between the two frames, not the
    // cities.
    d->positions = {{0x101, 0}, {0x40000007, 0}};
    d->cellsInRect = {0x101};
    d->level1InRect = {0x40000007};
    d->viewGrids.Append(0x40000007);
    Frame(*d);
    EXPECT_EQ(d->LastSource(), CityDrawer::Source::kLevel1) << "zoom 10, level-1 grids: no level-0 look-up";
    d->viewGrids.SetCount(0);
    d->viewGrids.Append(0x101);
    Frame(*d);
    EXPECT_EQ(d->LastSource(), CityDrawer::Source::kLevel0);
    EXPECT_EQ(Listed(*d), std::vector<std::string>{"Town"});
}

TEST_F(CityDrawerTest, ACellLoadsAFewCitiesAndTheWalkStopsBelowTheZoomsClass) {
    LookAtLevel(3);
    std::vector<City> cell;
    const uint8_t classes[] = {7, 7, 6, 5, 6, 7};
    // The 50 cities run from x = 20 to x = 265, all on the screen, so none is missing for its
    // place. C3 is the first of class 5; C4 and C5 are of higher classes and loaded too, but must
    // stay unlisted, which shows that the walk ends at C3 rather than skipping it.
    for (int i = 0; i < 50; ++i)
        cell.push_back({"C" + std::to_string(i), At(20 + 5 * i, 120), 100, i < 6 ? classes[i] : uint8_t(7)});
    files.Write({cell});
    auto d = Drawer();
    d->positions = {{0x101, 0}};
    d->cellsInRect = {0x101};
    d->viewGrids.Append(0x101);
    Frame(*d);
    ASSERT_EQ(d->CellCount(), 1u);
    EXPECT_EQ(d->CellAt(0)->cityCount, 50);
    EXPECT_EQ(d->CellAt(0)->cities.Count(), 6u) << "zoom 3 loads 6";
    EXPECT_EQ(Listed(*d), (std::vector<std::string>{"C0", "C1", "C2"})) << "class 5 ends the walk at zoom 3";
}

TEST_F(CityDrawerTest, CellsLiveWhileConsecutiveFramesUseThem) {
    files.Write({{{"A", At(100, 100)}}, {{"B", At(200, 100)}}});
    auto d = Drawer();
    d->positions = {{0x101, 0}, {0x102, 1}};
    d->viewGrids.Append(0x101);
    d->cellsInRect = {0x101, 0x102};
    Frame(*d);
    ASSERT_EQ(d->CellCount(), 2u);
    Frame(*d); // both used again: 12 frames each
    d->cellsInRect = {0x101};
    // The second use gave 0x102 twelve frames. Eleven without it leave the cell in place, and the
    // twelfth, below, removes it.
    for (int i = 0; i < 11; ++i)
        Frame(*d);
    EXPECT_EQ(d->CellCount(), 2u) << "the unused cell still has a frame";
    Frame(*d);
    EXPECT_EQ(d->CellCount(), 1u);
    d->cellsInRect = {0x101, 0x102};
    Frame(*d); // 0x102 new again: one frame
    // Coming back after removal earns no credit from before: 0x102 starts again with one frame and
    // is gone after the next.
    d->cellsInRect = {0x101};
    Frame(*d);
    EXPECT_EQ(d->CellCount(), 1u) << "a new cell unused the next frame goes";
}

TEST_F(CityDrawerTest, DamagedIndexEntriesGiveTheCellNoCities) {
    files.Write({{{"A", At(100, 100)}}, {{"B", At(200, 100)}}});
    struct Case {
        const char* what;
        std::vector<uint32_t> entries;
    };
    // The files hold two records. Cell 0 would run from 1 to 0, from 0 to 7, or from 0 to an entry
    // that is not there. In each case the cell itself is still made, but empty.
    const Case cases[] = {
        {"end before start", {1, 0, 2}},
        {"past cities.dat", {0, 7, 2}},
        {"missing end", {0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> inx;
        for (uint32_t e : c.entries)
            Put32(inx, e);
        files.Save("cities.inx", inx);
        // A new drawer for each case, so that no cell loaded under the previous index is reused.
        auto d = Drawer();
        d->positions = {{0x101, 0}};
        d->viewGrids.Append(0x101);
        d->cellsInRect = {0x101};
        Frame(*d);
        ASSERT_EQ(d->CellCount(), 1u) << c.what;
        EXPECT_EQ(d->CellAt(0)->cities.Count(), 0u) << c.what;
        EXPECT_EQ(d->DrawCount(), 0u) << c.what;
    }
}

TEST_F(CityDrawerTest, AnUnlabelledTownGetsNoIconUnlessTownsAreMarked) {
    files.Write({{{"Town", At(160, 120), 100, 4}}});
    auto d = Drawer();
    d->positions = {{0x101, 0}};
    d->viewGrids.Append(0x101);
    d->cellsInRect = {0x101};
    Frame(*d);
    EXPECT_EQ(d->icons, std::vector<std::string>{"city4"});
    EXPECT_EQ(d->labels, std::vector<std::string>{"Town"});
    d->withStyles = false;
    d->LoadResources(&context);
    Frame(*d);
    EXPECT_TRUE(d->icons.empty());
    // The styles are still missing here, so the icon comes from the marking mode alone.
    d->SetMarkingMode(true);
    Frame(*d);
    EXPECT_EQ(d->icons, std::vector<std::string>{"city0"});
}

// Each pair sets a later key against an earlier one: c goes first by class though its type is
// higher, and e goes before b by type though "Zed" follows "Same". Compare takes pointers to the
// array's elements, which are pointers themselves, as a qsort callback does.
TEST_F(CityDrawerTest, TownsSortByClassThenTypeThenName) {
    CityItem a, b, c, e;
    a.sizeClass = 5, a.type = 144, std::snprintf(a.name, sizeof a.name, "Same");
    b.sizeClass = 5, b.type = 110, std::snprintf(b.name, sizeof b.name, "Same");
    c.sizeClass = 6, c.type = 144;
    e.sizeClass = 5, e.type = 100, std::snprintf(e.name, sizeof e.name, "Zed");
    CityItem* p[] = {&a, &b};
    EXPECT_GT(CityItem::Compare(&p[0], &p[1]), 0) << "the weigh station before the fuel stop";
    CityItem* q[] = {&c, &e};
    EXPECT_LT(CityItem::Compare(&q[0], &q[1]), 0) << "the larger class first";
    CityItem* r[] = {&e, &b};
    EXPECT_LT(CityItem::Compare(&r[0], &r[1]), 0) << "a town before a station of its class";
}

TEST_F(CityDrawerTest, TheTapBoxIsSquareAndTheStopComesFromTheRecord) {
    files.Write({{{"Town", At(160, 120), 100, 4}}});
    auto d = Drawer();
    d->positions = {{0x101, 0}};
    d->viewGrids.Append(0x101);
    d->cellsInRect = {0x101};
    Frame(*d);
    ASSERT_EQ(d->DrawCount(), 1u);
    MapHitInfo miss{}, hit{};
    // The reach lies between the two probes: 7 px still hits on both axes, 11 px no longer does.
    // The mask 16 asks for towns and is also the answer on a hit; 0 means nothing was found.
    EXPECT_EQ(d->HitTest({160 + 11, 120}, &miss, 16), 0) << "11 px right";
    EXPECT_EQ(d->HitTest({160 - 7, 120 - 7}, &hit, 16), 16) << "7 px left and 7 up";
    // This word is the record number in cities.dat, by which the stop and the mark are found
    // later. Only record 0 exists, so the 5 set below names none.
    EXPECT_EQ(hit.words[2], 0u);
    MapHitInfo other{};
    EXPECT_EQ(d->HitTest({160, 120}, &other, 8), 0) << "not asked for towns";

    StopRecord stop{};
    EXPECT_EQ(d->GetCityStop(&hit, &stop), 0);
    EXPECT_EQ(std::u16string(stop.City), u"Town");
    EXPECT_EQ(stop.Type, 1);
    EXPECT_EQ(d->GetCityStop(&hit, nullptr), kMapErrorMissingArgument);
    MapHitInfo past = hit;
    past.words[2] = 5;
    EXPECT_EQ(d->GetCityStop(&past, &stop), kMapErrorNoTrip);

    EXPECT_EQ(d->SetCityMark(&hit, 0), 0);
    EXPECT_EQ(d->MarkOf(d->DrawItem(0)->record), 0);
    EXPECT_EQ(d->SetCityMark(&past, 1), -1);
}

// A large city names its record; a record of another populated place becomes a stop of Type 2.
TEST_F(CityDrawerTest, AnotherPopulatedPlaceIsAStopOfTypeTwo) {
    LookAtLevel(2);
    // Both entries stand at the same point but differ in type. The large entry, type 100, is the
    // one listed, while the stop's Type 2 comes from type 700 in the cities.dat record it names.
    files.Write({{{"Hamlet", At(160, 120), 700, 4}}}, {{"Hamlet", At(160, 120), 100, 7}});
    auto d = Drawer();
    Frame(*d);
    ASSERT_EQ(d->DrawCount(), 1u);
    MapHitInfo hit{};
    ASSERT_EQ(d->HitTest({160, 120}, &hit, 16), 16);
    StopRecord stop{};
    EXPECT_EQ(d->GetCityStop(&hit, &stop), 0);
    EXPECT_EQ(stop.Type, 2);
    EXPECT_EQ(std::u16string(stop.City), u"Hamlet");
}

} // namespace
