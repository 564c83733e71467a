// maprender run as a user runs it: what it refuses (exit status 1 and a message) and, over the Monaco
// import, the frame line, a PNG written and what the map instance reports at a screen point.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "map/LinkCache.h"
#include "map/MapView.h"
#include "map/tests/GifTestDecoder.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Gallery.h"
#include "testsupport/TempDir.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/tests/ImportedMonaco.h"
#include "tools/tests/ToolRun.h"

namespace {

std::string Render(const std::string& args) {
    return std::string(MAPRENDER_PATH) + " " + args;
}

TEST(MapRenderTool, RefusesWhatItCannotDrawWithAMessage) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.File("empty"));
    const std::string out = dir.File("out.png");
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {dir.File("nowhere") + " --center 43.7,7.4 --zoom 10 --out " + out, "no data set folder"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --out " + out, "no readable grids"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --size 0x100 --out " + out, "size \"0x100\""},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --size 4097x100 --out " + out,
         "size \"4097x100\""},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 13 --out " + out, "zoom \"13\""},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --out " + dir.File("no/such/folder/x.png"),
         "cannot write"},
        {dir.File("empty") + " --zoom 10 --out " + out, "usage"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --hit 10 --out " + out, "\"10\" is no <x>,<y>"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --hit 10,y --out " + out,
         "\"10,y\" is no <x>,<y>"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --pick 10 --out " + out, "\"10\" is no <x>,<y>"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --pick 1,1 --kinds 8 --out " + out, "kinds \"8\""},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --pick-rect 43.7,7.4 --out " + out,
         "is no <lat>,<lon>:<lat>,<lon>"},
        {dir.File("empty") + " --stops \"43.7,7.4;91,7.4\" --out " + out, "is no list of 1-50"},
        {dir.File("empty") + " --stops \"43.7,7.4;\" --out " + out, "is no list of 1-50"},
        {dir.File("empty") + " --center 43.7,7.4 --stops 43.7,7.4 --out " + out, "usage"},
        {dir.File("empty") + " --stops 43.7,7.4 --arrow -1 --out " + out, "\"-1\" is no manoeuvre number"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --position 43.7,7.4 --out " + out,
         "is no <lat>,<lon>,<heading>"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --position 43.7,7.4,nan --out " + out,
         "is no <lat>,<lon>,<heading>"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --position 91,7.4,0 --out " + out,
         "is no <lat>,<lon>,<heading>"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --vehicle car --out " + out, "is no truck["},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --vehicle truck:height=0 --out " + out,
         "is no truck["},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --vehicle truck:mass=3 --out " + out,
         "is no truck["},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --vehicle truck:width=2,width=3 --out " + out,
         "is no truck["},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --units ft --out " + out,
         "--units takes mi or km"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --image png --out " + out,
         "--image takes bmp or gif"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --viewer-location 43.7,181 --out " + out,
         "\"43.7,181\" is no <lat>,<lon>"},
    };
    for (const Case& c : cases) {
        const tooltest::Outcome run = tooltest::RunCommand(Render(c.args));
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    }
}

class MapRenderMonacoTest : public tooltest::ImportedMonacoTest {};

TEST_F(MapRenderMonacoTest, RendersAFrameAndReportsIt) {
    const std::string out = s_dir->File("monaco.png");
    const tooltest::Outcome run =
        tooltest::RunCommand(Render(s_dir->File("monaco") + " --center 43.7384,7.4246 --zoom 11 --size 320x200 --out " + out));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frame 320x200: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" links in "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Unable to find font"), std::string::npos) << run.output;
    std::ifstream png(out, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// The files client programs get: the GIF decodes to the size asked for, with more than the ground's
// colour in it; the BMP carries the same size in its header.
TEST_F(MapRenderMonacoTest, ImagesAreTheFilesClientProgramsGet) {
    const std::string gifPath = s_dir->File("monaco.gif");
    const std::string base = s_dir->File("monaco") + " --center 43.7384,7.4246 --zoom 11 --size 320x240 ";
    tooltest::Outcome run = tooltest::RunCommand(Render(base + "--image gif --out " + gifPath));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("image gif "), std::string::npos) << run.output;
    std::ifstream in(gifPath, std::ios::binary);
    const std::vector<uint8_t> gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const DecodedGif g = DecodeGifForTest(gif.data(), gif.size());
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 240);
    size_t differing = 0;
    for (size_t i = 1; i < g.indices.size(); ++i) differing += g.Colour(i) != g.Colour(0);
    EXPECT_GT(differing, g.indices.size() / 20) << "roads and areas drawn";

    const std::string bmpPath = s_dir->File("monaco.bmp");
    run = tooltest::RunCommand(Render(base + "--image bmp --out " + bmpPath));
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream bin(bmpPath, std::ios::binary);
    const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bmp.size(), 66u + 320 * 3 * 240);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[18] | bmp[19] << 8, 320);
    EXPECT_EQ(bmp[22] | bmp[23] << 8, 240);
}

// Tilted, the sky picture covers the map's top and the horizon band goes under it; flat, neither.
TEST_F(MapRenderMonacoTest, TiltedTheSkyAndTheHorizonBandAreDrawn) {
    const std::string out = s_dir->File("tilted.png");
    const std::string args = s_dir->File("monaco") + " --center 43.7393,7.4286 --zoom 11 --size 480x272";
    const tooltest::Outcome tilted = tooltest::RunCommand(Render(args + " --pitch 8 --out " + out));
    ASSERT_EQ(tilted.status, 0) << tilted.output;
    EXPECT_NE(tilted.output.find("sky 1 horizon at 0,40\n"), std::string::npos) << tilted.output;
    const tooltest::Outcome flat = tooltest::RunCommand(Render(args + " --out " + out));
    ASSERT_EQ(flat.status, 0) << flat.output;
    EXPECT_EQ(flat.output.find("sky "), std::string::npos) << flat.output;
}

// The project's texts and voices installed beside a data set (in its region folder, where the drive tool
// reads them) leave every grid of the set in the frame: the names' language they bring starts before a
// frame fills its link cache.
TEST_F(MapRenderMonacoTest, ContentInstalledBesideTheSetHidesNoGridOfIt) {
    testsupport::TempDir dir;
    const std::string set = dir.File("monaco");
    std::filesystem::copy(s_dir->File("monaco"), set, std::filesystem::copy_options::recursive);
    const std::string args = set + " --center 43.7384,7.4246 --zoom 10 --size 800x480 --out " + dir.File("m.png");
    auto grids = [&](const char* when) {
        const tooltest::Outcome run = tooltest::RunCommand(Render(args));
        EXPECT_EQ(run.status, 0) << when << "\n" << run.output;
        const size_t in = run.output.find(" links in ");
        return in == std::string::npos ? -1 : std::atoi(run.output.c_str() + in + std::strlen(" links in "));
    };
    const int before = grids("before");
    ASSERT_GT(before, 1);
    std::string region;
    for (const auto& entry : std::filesystem::directory_iterator(set))
        if (std::filesystem::exists(entry.path() / "data")) region = entry.path().string();
    ASSERT_FALSE(region.empty());
    const tooltest::Outcome install = tooltest::RunCommand(std::string(CONTENT_PATH) + " install " +
                                                           TROVELA_SOURCE_DIR + "/content " + region);
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_EQ(grids("after"), before);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three stops across Monaco, from the stadium by the harbour to Larvotto, become a routed trip whose
// flags stand on the map: the same view without them is another picture. The frame fitted to the
// stops goes to the gallery.
TEST_F(MapRenderMonacoTest, StopsBecomeATripWhoseFlagsShow) {
    const std::string stops = "\"43.7276,7.4155;43.7384,7.4246;43.7445,7.4335\"";
    const std::string view = " --center 43.7360,7.4245 --zoom 10 --size 320x240 --out ";
    const std::string plain = s_dir->File("plain.png"), flagged = s_dir->File("flagged.png");
    const tooltest::Outcome without = tooltest::RunCommand(Render(s_dir->File("monaco") + view + plain));
    const tooltest::Outcome with = tooltest::RunCommand(Render(s_dir->File("monaco") + " --stops " + stops + view + flagged));
    ASSERT_EQ(without.status, 0) << without.output;
    ASSERT_EQ(with.status, 0) << with.output;
    EXPECT_NE(with.output.find("stops 3 on the map"), std::string::npos) << with.output;
    EXPECT_EQ(without.output.find("stops "), std::string::npos) << without.output;
    EXPECT_NE(ReadBytes(plain), ReadBytes(flagged));

    const std::string gallery = testsupport::GalleryDir() + "/maprender_monaco_stop_flags.png";
    const tooltest::Outcome fitted =
        tooltest::RunCommand(Render(s_dir->File("monaco") + " --stops " + stops + " --size 480x320 --out " + gallery));
    ASSERT_EQ(fitted.status, 0) << fitted.output;
    EXPECT_NE(fitted.output.find("frame 480x320: "), std::string::npos) << fitted.output;
}

// The map viewer's places are marked, each once, (0, 0) far off the picture among them.
TEST_F(MapRenderMonacoTest, TheMapViewersPlacesAreMarked) {
    const std::string view = " --center 43.7393,7.4277 --zoom 11 --size 320x240";
    const std::string plain = s_dir->File("viewer-plain.png");
    const std::string marked = testsupport::GalleryDir() + "/maprender_monaco_viewer_locations.png";
    const tooltest::Outcome without = tooltest::RunCommand(Render(s_dir->File("monaco") + view + " --out " + plain));
    const tooltest::Outcome with = tooltest::RunCommand(
        Render(s_dir->File("monaco") + view + " --viewer-location 43.7393,7.4277 --viewer-location 43.7350,7.4210 "
                                              "--viewer-location 0,0 --out " + marked));
    ASSERT_EQ(without.status, 0) << without.output;
    ASSERT_EQ(with.status, 0) << with.output;
    EXPECT_NE(with.output.find("viewer marks 3 drawn"), std::string::npos) << with.output;
    EXPECT_EQ(without.output.find("viewer marks"), std::string::npos) << without.output;
    EXPECT_NE(ReadBytes(plain), ReadBytes(marked));
}

// The stadium to Larvotto, routed, drawn as the route line: the drawer reports the points and runs it
// drew, in the view fitted to the route and at zoom 9 over the whole of Monaco.
TEST_F(MapRenderMonacoTest, ARoutedTripIsDrawnAsTheRouteLine) {
    const std::string stops = " --stops \"43.7276,7.4155;43.7445,7.4335\" --size 480x320 --out ";
    struct Case {
        std::string view, picture;
    } cases[] = {
        {"", testsupport::GalleryDir() + "/maprender_monaco_route.png"},
        {" --center 43.7360,7.4245 --zoom 9", s_dir->File("route9.png")},
    };
    for (const Case& c : cases) {
        const tooltest::Outcome run = tooltest::RunCommand(Render(s_dir->File("monaco") + c.view + stops + c.picture));
        ASSERT_EQ(run.status, 0) << run.output;
        unsigned points = 0, runs = 0;
        const size_t at = run.output.find("route ");
        ASSERT_NE(at, std::string::npos) << run.output;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "route %u points in %u runs", &points, &runs), 2) << run.output;
        EXPECT_GE(points, 2 * runs) << run.output;
        EXPECT_GT(runs, 0u) << run.output;
        EXPECT_NE(run.output.find("stops 2 on the map"), std::string::npos) << run.output;
    }
    // Close to the start the arrow of the first turn stands on the line: a shaft and a head's worth of
    // points along the route.
    const tooltest::Outcome close = tooltest::RunCommand(Render(
        s_dir->File("monaco") + " --center 43.7290,7.4170 --zoom 12" + stops + testsupport::GalleryDir() + "/maprender_monaco_arrow.png"));
    ASSERT_EQ(close.status, 0) << close.output;
    unsigned arrow = 0;
    const size_t at = close.output.find("arrow ");
    ASSERT_NE(at, std::string::npos) << close.output;
    ASSERT_EQ(std::sscanf(close.output.c_str() + at, "arrow %u points", &arrow), 1) << close.output;
    EXPECT_GE(arrow, 3u) << close.output;
}

// --route <a> <b> draws the route of --stops "<a>;<b>"; one point is refused with a message.
TEST_F(MapRenderMonacoTest, RouteTakesTheTwoEndsOfTheRoute) {
    const auto routeLine = [](const std::string& output) {
        const size_t at = output.find("route ");
        return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
    };
    const std::string head = s_dir->File("monaco") + " --size 320x200 ";
    const tooltest::Outcome stops =
        tooltest::RunCommand(Render(head + "--stops \"43.7276,7.4155;43.7445,7.4335\" --out " + s_dir->File("s.png")));
    const tooltest::Outcome route =
        tooltest::RunCommand(Render(head + "--route 43.7276,7.4155 43.7445,7.4335 --out " + s_dir->File("r.png")));
    ASSERT_EQ(stops.status, 0) << stops.output;
    ASSERT_EQ(route.status, 0) << route.output;
    EXPECT_FALSE(routeLine(route.output).empty()) << route.output;
    EXPECT_EQ(routeLine(route.output), routeLine(stops.output));
    const tooltest::Outcome one = tooltest::RunCommand(Render(head + "--route 43.7276,7.4155 --out x.png"));
    EXPECT_NE(one.status, 0);
    EXPECT_NE(one.output.find("--route takes two"), std::string::npos) << one.output;
}

// The vehicle chevron stands where guidance puts the fix: at --position in the middle of the view, and
// without it at the start of the routed trip (the gallery's picture of the chevron on the route).
TEST_F(MapRenderMonacoTest, TheChevronStandsWhereGuidancePutsTheVehicle) {
    const std::string view = " --center 43.7290,7.4170 --zoom 12 --size 320x240 --out ";
    const std::string plain = s_dir->File("nochevron.png"), placed = s_dir->File("chevron.png");
    const tooltest::Outcome without = tooltest::RunCommand(Render(s_dir->File("monaco") + view + plain));
    const tooltest::Outcome with =
        tooltest::RunCommand(Render(s_dir->File("monaco") + " --position 43.7290,7.4170,90" + view + placed));
    ASSERT_EQ(without.status, 0) << without.output;
    ASSERT_EQ(with.status, 0) << with.output;
    EXPECT_EQ(without.output.find("chevron "), std::string::npos) << without.output;
    EXPECT_NE(with.output.find("chevron 160,120"), std::string::npos) << with.output;
    EXPECT_NE(ReadBytes(plain), ReadBytes(placed));

    const tooltest::Outcome routed = tooltest::RunCommand(
        Render(s_dir->File("monaco") + " --stops \"43.7276,7.4155;43.7445,7.4335\" --center 43.7290,7.4170 --zoom 12"
               " --size 480x320 --out " + testsupport::GalleryDir() + "/maprender_monaco_chevron.png"));
    ASSERT_EQ(routed.status, 0) << routed.output;
    int x = -1, y = -1;
    const size_t at = routed.output.find("chevron ");
    ASSERT_NE(at, std::string::npos) << routed.output;
    ASSERT_EQ(std::sscanf(routed.output.c_str() + at, "chevron %d,%d", &x, &y), 2) << routed.output;
    EXPECT_TRUE(x >= 0 && x < 480 && y >= 0 && y < 320) << routed.output;
    EXPECT_NE(routed.output.find("route "), std::string::npos) << routed.output;
}

// The middle of the first road link with a shape that the imported set holds around Monaco's harbour,
// read with the map module's own link cache: its middle vertex, or the middle of its middle segment.
bool RoadLinkMiddle(const std::string& folder, double* lat, double* lon) {
    ToolDataSet data(ToolDataFolder(folder));
    if (!data.HasGrids()) return false;
    MapView view;
    view.SetGridIndexes(&data.Indexes());
    view.SetScreenRect(Rect{0, 0, 320, 200}, false);
    view.SetExtent(Rect{7415000, 43730000, 7430000, 43740000});
    CDynArray<uint32_t> grids;
    view.ComputeVisibleGrids(grids);
    LinkCache cache(16 << 20);
    LinkCacheSources sources;
    sources.manager = &data.Manager();
    sources.indexes = &data.Indexes();
    cache.SetSources(sources);
    for (uint32_t g = 0; g < grids.Count(); ++g) {
        if (cache.BuildEntry(grids[g], true, false) <= 0) continue;
        const LinkCacheGrid& grid = *cache.FindEntry(grids[g]);
        for (uint32_t l = 0; l < grid.links.Count(); ++l) {
            const auto& link = grid.links[l];
            if (link.shapeCount < 2) continue;
            const GeoPoint* p = grid.points.Data() + link.firstShape;
            const uint32_t n = link.shapeCount;
            const GeoPoint a = p[(n - 1) / 2], b = p[n / 2];
            *lon = (double(a.x) + b.x) / 2e6;
            *lat = (double(a.y) + b.y) / 2e6;
            return true;
        }
    }
    return false;
}

// Centred on a point, the frame's middle pixel is that point: a road link's middle reports a road,
// the open sea off the coast nothing, and either way the point's own position. Pitched, the point is
// where the driving map keeps the vehicle in 3D: 45/64 of the height down.
TEST_F(MapRenderMonacoTest, HitReportsWhatLiesAtTheScreenPoint) {
    double roadLat = 0, roadLon = 0;
    ASSERT_TRUE(RoadLinkMiddle(s_dir->File("monaco"), &roadLat, &roadLon));
    struct Case {
        double lat, lon;
        std::string kind;
        std::string pitch = "", hit = "160,100";
    } cases[] = {
        {roadLat, roadLon, "road"},
        {43.7200, 7.4600, "none"},
        {roadLat, roadLon, "road", " --pitch 8", "160,140"},
    };
    const std::string out = s_dir->File("hit.png");
    for (const Case& c : cases) {
        char centre[64];
        std::snprintf(centre, sizeof centre, "%.6f,%.6f", c.lat, c.lon);
        const tooltest::Outcome run = tooltest::RunCommand(
            Render(s_dir->File("monaco") + " --center " + centre + " --zoom 12 --size 320x200" + c.pitch + " --hit " + c.hit + " --out " + out));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("frame 320x200: "), std::string::npos) << run.output;
        const size_t at = run.output.find("hit " + c.kind + " at ");
        ASSERT_NE(at, std::string::npos) << centre << "\n" << run.output;
        double lat = 0, lon = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at + 8 + c.kind.size(), "%lf,%lf", &lat, &lon), 2) << run.output;
        // Within a pixel or two of the centre (about 20 micro-degrees a pixel at this zoom).
        EXPECT_NEAR(lat, c.lat, 0.0001) << run.output;
        EXPECT_NEAR(lon, c.lon, 0.0001) << run.output;
    }
}

// The road network drawer's own pick reads the stored grids: a link at the middle of a road, nothing
// out at sea, and the links and nodes of a small box about the road's middle.
TEST_F(MapRenderMonacoTest, PickNamesTheLinkUnderTheTapAndTheRectangleItsLinks) {
    double roadLat = 0, roadLon = 0;
    ASSERT_TRUE(RoadLinkMiddle(s_dir->File("monaco"), &roadLat, &roadLon));
    const std::string out = s_dir->File("pick.png");
    const struct {
        double lat, lon;
        const char* expected;
    } cases[] = {{roadLat, roadLon, "pick link "}, {43.7200, 7.4600, "pick none"}};
    for (const auto& c : cases) {
        char args[256];
        std::snprintf(args, sizeof args,
                      " --center %.6f,%.6f --zoom 12 --size 320x200 --pick 160,100 --kinds 7 --pick-rect "
                      "%.6f,%.6f:%.6f,%.6f --out ",
                      c.lat, c.lon, c.lat - 0.0002, c.lon - 0.0002, c.lat + 0.0002, c.lon + 0.0002);
        const tooltest::Outcome run = tooltest::RunCommand(Render(s_dir->File("monaco") + args + out));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        const size_t at = run.output.find("rect ");
        ASSERT_NE(at, std::string::npos) << run.output;
        unsigned links = 0, nodes = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "rect %u links %u nodes", &links, &nodes), 2)
            << run.output;
        EXPECT_EQ(links > 0, c.lat == roadLat) << run.output;
    }
}

// Water and parks of the Casino's quarter lie under the roads; the tool counts what the area layer drew,
// and at zoom 6 the political boundaries come in (no state-boundary area is imported).
TEST_F(MapRenderMonacoTest, WaterAndParksAreDrawnUnderTheRoads) {
    struct Case {
        int zoom;
        std::string picture;
        bool boundaries;
    } cases[] = {
        {10, testsupport::GalleryDir() + "/map_monaco_polygons.png", false},
        {6, s_dir->File("polygons6.png"), true},
    };
    for (const Case& c : cases) {
        const tooltest::Outcome run =
            tooltest::RunCommand(Render(s_dir->File("monaco") + " --center 43.7393,7.4277 --zoom " +
                                        std::to_string(c.zoom) + " --size 800x480 --out " + c.picture));
        ASSERT_EQ(run.status, 0) << run.output;
        const size_t at = run.output.find("polygons ");
        ASSERT_NE(at, std::string::npos) << run.output;
        unsigned n = 0, water = 0, parks = 0, builtUp = 0, rail = 0, boundaries = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at,
                              "polygons %u drawn: water %u, parks %u, built-up %u, rail %u; boundaries %u",
                              &n, &water, &parks, &builtUp, &rail, &boundaries),
                  6)
            << run.output;
        EXPECT_GT(water, 0u) << run.output;
        EXPECT_GT(parks, 0u) << run.output;
        EXPECT_GE(n, water + parks + builtUp + rail);
        EXPECT_EQ(boundaries > 0, c.boundaries) << run.output;
    }
}

// About the Casino at street level the places of interest show as icons, and a tap on one (the
// gardens north-west of the Casino, where the extract puts them) names it.
TEST_F(MapRenderMonacoTest, PlacesShowAsIconsAndATapNamesThem) {
    const std::string picture = testsupport::GalleryDir() + "/map_monaco_places.png";
    const tooltest::Outcome run = tooltest::RunCommand(
        Render(s_dir->File("monaco") +
               " --center 43.7393,7.4277 --zoom 12 --size 800x480 --hit 313,96 --out " + picture));
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("places ");
    ASSERT_NE(at, std::string::npos) << run.output;
    unsigned icons = 0, groups = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "places %u icons, %u groups", &icons, &groups), 2)
        << run.output;
    EXPECT_GT(icons, 5u) << run.output;
    const size_t hit = run.output.find("hit place at ");
    ASSERT_NE(hit, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(": 1 places: Jardins", hit), std::string::npos) << run.output;
}

// At zoom 10 about the Casino the towns of the extract's level-0 cells that fit are named beside their
// icons, and a tap on the icon gives the town and its state.
TEST_F(MapRenderMonacoTest, TownsAreNamedAndATapGivesTheTown) {
    const std::string picture = testsupport::GalleryDir() + "/map_monaco_cities.png";
    const tooltest::Outcome run = tooltest::RunCommand(
        Render(s_dir->File("monaco") +
               " --center 43.7393,7.4277 --zoom 10 --size 800x480 --hit 372,207 --out " + picture));
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("cities ");
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_GE(std::atoi(run.output.c_str() + at + 7), 2) << run.output;
    EXPECT_NE(run.output.find("Monte-Carlo (372,207)", at), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("hit city at 43.740"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(": Monte-Carlo, MC"), std::string::npos) << run.output;

    // Far out the large-city list names the extract's largest town.
    const tooltest::Outcome far = tooltest::RunCommand(
        Render(s_dir->File("monaco") + " --center 43.7393,7.4277 --zoom 2 --size 800x480 --out " + s_dir->File("far.png")));
    ASSERT_EQ(far.status, 0) << far.output;
    EXPECT_NE(far.output.find("cities 1: Beausoleil"), std::string::npos) << far.output;
}

// The ground: far out (zoom 7) the sea with the coast's land over it, close in (zoom 12) land with the
// polygon cells' sea over it. Points at sea and in the port read the day sheet's "Water", the Casino's
// quarter and the hills "LandArea" (the sheet's 0xEBCDAA and 0xE8F0F0, blue first, read back through
// 16-bit pixels).
TEST_F(MapRenderMonacoTest, TheSeaLiesAroundTheLandFarOutAndCloseIn) {
    constexpr unsigned kWater = 0xa8cce8, kLand = 0xf0f0e8;
    const auto pixel = [](const std::string& output, const std::string& point) -> unsigned {
        const size_t at = output.find("probe " + point + ": ");
        if (at == std::string::npos) return 1;
        const size_t hex = output.find(" 0x", at);
        return hex == std::string::npos ? 1 : unsigned(std::strtoul(output.c_str() + hex + 3, nullptr, 16));
    };
    struct Case {
        int zoom;
        std::string picture, ground;
        std::vector<std::pair<std::string, unsigned>> probes;
    } cases[] = {
        {7,
         testsupport::GalleryDir() + "/map_monaco_ground_zoom7.png",
         "ground Water: coast 1 sets",
         {{"43.7000,7.4600", kWater}, {"43.7500,7.4000", kLand}}},
        {12,
         testsupport::GalleryDir() + "/map_monaco_ground_zoom12.png",
         "ground LandArea: coast 0 sets",
         {{"43.7350,7.4260", kWater}, {"43.7370,7.4300", kWater}, {"43.7384,7.4246", kLand}}},
    };
    for (const Case& c : cases) {
        std::string args = s_dir->File("monaco") + " --center 43.7360,7.4270 --zoom " +
                           std::to_string(c.zoom) + " --size 800x800";
        for (const auto& [point, colour] : c.probes)
            args += " --probe " + point;
        const tooltest::Outcome run = tooltest::RunCommand(Render(args + " --out " + c.picture));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.ground), std::string::npos) << run.output;
        for (const auto& [point, colour] : c.probes)
            EXPECT_EQ(pixel(run.output, point) & 0xf8fcf8, colour & 0xf8fcf8)
                << c.zoom << " at " << point << "\n"
                << run.output;
    }
}

// A road avoided and one favoured, entered at points beside them, are drawn over the network.
TEST_F(MapRenderMonacoTest, AvoidedAndFavouredRoadsAreDrawnOverTheNetwork) {
    const std::string picture = testsupport::GalleryDir() + "/map_monaco_avoid_favour.png";
    const tooltest::Outcome run =
        tooltest::RunCommand(Render(s_dir->File("monaco") +
                                    " --center 43.7393,7.4277 --zoom 12 --size 800x480 "
                                    "--avoid 43.7390,7.4270 --favour 43.7380,7.4300 --out " +
                                    picture));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("avoided 1, favoured 1 drawn"), std::string::npos) << run.output;
    const tooltest::Outcome plain = tooltest::RunCommand(
        Render(s_dir->File("monaco") + " --center 43.7393,7.4277 --zoom 12 --size 800x480 --out " +
               s_dir->File("p.png")));
    EXPECT_NE(plain.output.find("avoided 0, favoured 0 drawn"), std::string::npos) << plain.output;
}

// The marks along the stadium-to-Larvotto route count down to the stop: tenths of a mile at zoom 10,
// more of them in tenths of a kilometre, fewer from the vehicle's place half-way along.
TEST_F(MapRenderMonacoTest, DistanceMarksCountDownToTheStop) {
    const std::string base = s_dir->File("monaco") + " --stops \"43.7276,7.4155;43.7445,7.4335\" --center 43.7360,7.4245"
                                                     " --zoom 10 --size 800x480";
    const auto marks = [](const std::string& output) {
        unsigned n = 0;
        const size_t at = output.find("distance marks ");
        return at != std::string::npos && std::sscanf(output.c_str() + at, "distance marks %u", &n) == 1 ? int(n) : -1;
    };
    const tooltest::Outcome miles = tooltest::RunCommand(
        Render(base + " --units mi --out " + testsupport::GalleryDir() + "/maprender_monaco_distance_marks.png"));
    ASSERT_EQ(miles.status, 0) << miles.output;
    const tooltest::Outcome km = tooltest::RunCommand(Render(base + " --units km --out " + s_dir->File("km.png")));
    const tooltest::Outcome ahead = tooltest::RunCommand(
        Render(base + " --units mi --position 43.737507,7.424517,45 --out " + s_dir->File("ahead.png")));
    EXPECT_GT(marks(miles.output), 5) << miles.output;
    EXPECT_GT(marks(km.output), marks(miles.output)) << km.output;
    EXPECT_GT(marks(ahead.output), 0) << ahead.output;
    EXPECT_LT(marks(ahead.output), marks(miles.output)) << ahead.output;
}

// A 4.5 m, 12 t, 16 m truck: a height sign on the Basse Corniche, which a tap names with its limit, and
// a sign of several limits on the Avenue du General De Gaulle; a car sees none of them.
TEST_F(MapRenderMonacoTest, TruckSignsStandOnTheRoadsThatBindTheTruck) {
    const std::string truck = " --vehicle truck:height=4.5,weight=12,length=16";
    const std::string corniche = s_dir->File("monaco") + " --center 43.7205,7.3688 --zoom 12 --size 800x480";
    const tooltest::Outcome run = tooltest::RunCommand(
        Render(corniche + truck + " --out " + testsupport::GalleryDir() + "/maprender_monaco_truck_height.png"));
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t icon = run.output.find("height_eu (", run.output.find("truck signs "));
    int x = 0, y = 0;
    ASSERT_NE(icon, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + icon, "height_eu (%d,%d)", &x, &y), 2) << run.output;
    const tooltest::Outcome tap = tooltest::RunCommand(Render(corniche + truck + " --hit " + std::to_string(x) +
                                                              "," + std::to_string(y) + " --out " + s_dir->File("tap.png")));
    EXPECT_NE(tap.output.find("hit truck at "), std::string::npos) << tap.output;
    EXPECT_NE(tap.output.find("Basse Corniche: Height limit "), std::string::npos) << tap.output;

    const tooltest::Outcome gaulle = tooltest::RunCommand(
        Render(s_dir->File("monaco") + " --center 43.7240,7.3964 --zoom 12 --size 800x480" + truck + " --out " +
               testsupport::GalleryDir() + "/maprender_monaco_truck_multi.png"));
    EXPECT_NE(gaulle.output.find("multi_eu ("), std::string::npos) << gaulle.output;
    const tooltest::Outcome car = tooltest::RunCommand(Render(corniche + " --out " + s_dir->File("car.png")));
    EXPECT_NE(car.output.find("truck signs 0:"), std::string::npos) << car.output;
    EXPECT_NE(car.output.find("hazmat signs 0"), std::string::npos) << car.output;
}

// Liechtenstein (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0;
// liechtenstein-latest.osm.pbf of the project's shared data), imported once: between Vaduz and Schaan
// at zoom 9 both towns are named.
class MapRenderLiechtensteinTest : public tooltest::ImportedMonacoTest {
protected:
    static void SetUpTestSuite() {
        s_error.clear();
        if (!std::filesystem::exists(Extract())) return;
        s_dir = new testsupport::TempDir;
        std::string why;
        if (!testsupport::ImportThroughCache(MAPSET_PATH, Extract(), s_dir->File("li"), kGenerousMs, &why))
            s_error = why;
    }
    void SetUp() override {
        if (!std::filesystem::exists(Extract()))
            GTEST_SKIP() << "the Liechtenstein extract is not at " << Extract();
        ASSERT_TRUE(s_error.empty()) << s_error;
    }
    static std::string Extract() { return ExtractFolder() + "/liechtenstein-latest.osm.pbf"; }
};

TEST_F(MapRenderLiechtensteinTest, VaduzAndSchaanAreNamed) {
    const std::string picture = testsupport::GalleryDir() + "/map_liechtenstein_cities.png";
    const tooltest::Outcome run = tooltest::RunCommand(
        Render(s_dir->File("li") + " --center 47.1530,9.5160 --zoom 9 --size 800x480 --out " + picture));
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("cities ");
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Vaduz (", at), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Schaan (", at), std::string::npos) << run.output;
}

} // namespace
