// The scripted sessions of content/sessions on Monaco (OpenStreetMap data (c) OpenStreetMap contributors,
// Open Database License 1.0; monaco.osm.pbf of the project's shared data), run by the session tool in a
// process of its own on a device holding the installed content and the imported extract: the screens
// come in the script's order with what a driver reads on them, the drive arrives, and each kind of
// screen looks loosely like its golden (block averages; --update-goldens writes them for review).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Gallery.h"
#include "testsupport/SharedImport.h"
#include "testsupport/TempDir.h"

namespace {

// Ten minutes in milliseconds, given separately to the content install, the map import and each
// session run, so a whole test run may last several times as long.
constexpr uint32_t kGenerousMs = 600000;
// The loose golden: averages over 16-pixel blocks, 95 % of them within 24 levels.
constexpr int kBlock = 16;
// The bound is inclusive: on the 0 to 255 scale an average of 124 against 100 still counts as
// alike, 125 does not.
constexpr int kBlockSlack = 24;
// The share is taken over signature entries, three to a block (red, green, blue), so a block with
// one channel off still adds its two good ones.
constexpr double kBlocksWithin = 0.95;
// A wait for a dialog that never comes ends in its time, plus the navigator's start and end.
constexpr int kNeverSeconds = 2;
// Measured around the whole RunSession call, so it covers the process start and the first wait as
// well as the kNeverSeconds of the wait that fails.
constexpr double kNeverMostSeconds = 90;

// Set by main before the tests run. While it is true ExpectLikeGolden writes the golden and
// compares nothing.
bool g_updateGoldens = false;

// TROVELA_SOURCE_DIR is a string literal set at build time, so the content and goldens are found
// whatever folder the tests are started from.
std::string Source(const std::string& path) {
    return std::string(TROVELA_SOURCE_DIR) + "/" + path;
}

// A file that cannot be opened gives an empty string and no error. Besides logs it reads the
// outbox messages and, for a byte comparison, pictures.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One shot of the log: its name, the top dialog, and its widgets' lines (name -> visibility and text).
struct Shot {
    // The name keeps the three-character prefix of the log, which Find skips. The top may be
    // empty, as the pattern in ReadShots allows a shot without a dialog.
    std::string name, top;
    // Where guidance had the vehicle ("lat,lon"), empty when it had none.
    std::string vehicle;
    // The value is the quoted text joined with whatever follows the closing quote. A list logged
    // as `poi_list visible "" rows 5 | Casino` is kept as ` rows 5 | Casino`, which is where the
    // tests find the rows.
    std::map<std::string, std::string> texts;
    // Holds the same names as texts. Hidden widgets are entered too, with false, so finding a name
    // here does not mean the widget was shown.
    std::map<std::string, bool> visible;
};

// Reads the log line by line, attaching vehicle and widget lines to the latest shot. Such lines
// before the first shot are dropped, and lines of other shapes (the settings saved, the stops, the
// arrival) are passed over: tests that need those search m_log itself.
std::vector<Shot> ReadShots(const std::string& log) {
    std::vector<Shot> shots;
    std::istringstream in(log);
    std::string line;
    const std::regex shotLine(R"(shot (\S+) top (\S*))");
    const std::regex vehicleLine(R"(  vehicle (\S+))");
    // The raw string needs its `re` delimiter because the pattern contains `)"`, which would end a
    // plain one. The lazy group stops at the first closing quote, so a text with a quote inside is
    // split there and loses that quote when the two parts are joined.
    const std::regex widgetLine(R"re(\s+(\S+) (visible|hidden) "(.*?)"(.*))re");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, shotLine)) {
            shots.push_back(Shot{m[1].str(), m[2].str(), {}, {}, {}});
        } else if (!shots.empty() && std::regex_match(line, m, vehicleLine)) {
            // A plain assignment, so the last vehicle line of a shot would win, unlike the widgets
            // below, where the first does.
            shots.back().vehicle = m[1].str();
        } else if (!shots.empty() && std::regex_match(line, m, widgetLine)) {
            // The first of a name wins (the dialog's own before a nested one of the same name).
            shots.back().texts.emplace(m[1].str(), m[3].str() + m[4].str());
            // Filled in step with texts and by the same first-wins rule, so a name's text and
            // visibility come from the same line.
            shots.back().visible.emplace(m[1].str(), m[2].str() == "visible");
        }
    }
    return shots;
}

// "1.5 mi", "850 yds", "300 ft", "2.4 km", "400 m" in miles; -1 when it is none of them.
double Miles(const std::string& text) {
    std::smatch m;
    // The whole string must match, so a distance with other words around it gives -1. No minus
    // sign is accepted, which keeps -1 from being mistaken for a reading.
    if (!std::regex_match(text, m, std::regex(R"(([0-9.]+) (mi|yds|ft|km|m))"))) return -1;
    const double v = std::stod(m[1].str());
    const std::string unit = m[2].str();
    if (unit == "mi") return v;
    // "850 yds" becomes 850 / 1760, about 0.483 miles.
    if (unit == "yds") return v / 1760.0;
    if (unit == "ft") return v / 5280.0;
    if (unit == "km") return v / 1.609344;
    // Metres are the one unit left of those the pattern lets through: "400 m" is about 0.249
    // miles.
    return v / 1609.344;
}
// The rounding step of a shown distance, in miles.
double Step(const std::string& text) {
    // A tenth of a kilometre is about 0.062 miles, so using 0.1 for both units is the looser
    // choice for kilometres.
    if (text.find(" mi") != std::string::npos || text.find(" km") != std::string::npos) return 0.1;
    // Fifty yards, about 0.028 miles, stands for the small units: yards, feet and metres.
    return 50.0 / 1760.0;
}

// Block averages of an RGB picture, one value per channel and block; empty when it cannot be read.
std::vector<int> Signature(const std::string& path) {
    png_image image{};
    // libpng's simplified reader wants the structure zeroed and the version set before its first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    // The format has to be chosen before PNG_IMAGE_SIZE is taken, since the macro works out the
    // buffer from it: here three bytes a pixel, whatever the file holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which the index (y * w + x) * 3 + c
    // below relies on.
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    // The loops below take whole blocks, so a remainder at the right or bottom edge is not looked
    // at: a width of 100 gives 6 blocks and leaves 4 columns out. A picture smaller than one block
    // gives an empty signature, just like an unreadable file.
    const int w = int(image.width), h = int(image.height);
    std::vector<int> signature;
    for (int by = 0; by + kBlock <= h; by += kBlock)
        for (int bx = 0; bx + kBlock <= w; bx += kBlock)
            for (int c = 0; c < 3; ++c) {
                // One channel of a block adds up to at most 256 * 255 = 65280, so the sum cannot
                // overflow.
                long sum = 0;
                for (int y = by; y < by + kBlock; ++y)
                    for (int x = bx; x < bx + kBlock; ++x)
                        sum += rgb[(size_t(y) * w + x) * 3 + c];
                // Whole-number division drops the fraction. The order (block rows, then columns,
                // then channels) is also the order of the golden file's lines, so changing it
                // makes the stored goldens useless.
                signature.push_back(int(sum / (kBlock * kBlock)));
            }
    return signature;
}

// Compares the picture at the path `shot` with the golden named `kind`. A failed ASSERT leaves
// this helper but not the calling test, so a caller's loop goes on to its next picture.
void ExpectLikeGolden(const std::string& shot, const std::string& kind) {
    const std::vector<int> signature = Signature(shot);
    // Also catches a shot that was not found: its path is then empty, and copy_file below would
    // throw on it.
    ASSERT_FALSE(signature.empty()) << "no picture " << shot;
    // The picture goes to the gallery before the comparison, so one that fails can still be looked
    // at there.
    std::filesystem::create_directories(testsupport::GalleryDir());
    std::filesystem::copy_file(shot, testsupport::GalleryDir() + "/uisession_" + kind + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string golden = Source("tools/uisession/tests/golden/" + kind + ".txt");
    // In update mode the function ends here, so the run passes whatever the picture shows; the new
    // golden has to be looked at by a person.
    if (g_updateGoldens) {
        std::ofstream out(golden);
        for (int v : signature)
            out << v << "\n";
        return;
    }
    std::vector<int> want;
    std::ifstream in(golden);
    for (int v; in >> v;)
        want.push_back(v);
    // A missing golden reads as no values and fails here. Equal sizes are also what makes the
    // shared index of the loop below valid.
    ASSERT_EQ(want.size(), signature.size()) << "the golden " << golden << " (--update-goldens writes it)";
    size_t within = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (std::abs(want[i] - signature[i]) <= kBlockSlack) ++within;
    // For a 320 by 240 picture there are 20 * 15 * 3 = 900 values, of which at least 855 must lie
    // within the slack.
    EXPECT_GE(double(within), kBlocksWithin * double(want.size()))
        << kind << ": " << within << " of " << want.size();
}

// Two frames of a screen that stands still: their block averages alike, as the loose golden takes them
// (the clock's minute and a map tile drawn late on a busy machine change a few blocks; a moving map
// changes most of them).
void ExpectStill(const std::string& first, const std::string& second) {
    const std::vector<int> a = Signature(first), b = Signature(second);
    ASSERT_FALSE(a.empty()) << "no picture " << first;
    // The first picture is known to be readable by now, so an unreadable second one, with its
    // empty signature, fails here before the loop indexes it.
    ASSERT_EQ(a.size(), b.size()) << second;
    size_t within = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) <= kBlockSlack) ++within;
    EXPECT_GE(double(within), kBlocksWithin * double(a.size())) << first << " and " << second;
}

// Matches the name after its three-character prefix, so "05-route_calc" answers to "route_calc";
// the first match wins. The pointer leads into the caller's vector, which must therefore outlive
// it and stay unchanged. Null when no shot has the name.
const Shot* Find(const std::vector<Shot>& shots, const std::string& name) {
    for (const Shot& s : shots)
        if (s.name.size() > 3 && s.name.substr(3) == name) return &s;
    return nullptr;
}

// The suite installs and imports once, into one device folder that all its tests share; nothing
// here resets the folder between tests. Scripts and session output go to folders of the single
// test. A failed preparation is kept in s_error and reported by SetUp.
class UiSessionMonacoTest : public ::testing::Test {
protected:
    // The environment variable goes before the folder set at build time, and that before the
    // shared data beside the source tree. An empty value counts as not set in both cases.
    static std::string ExtractFolder() {
        if (const char* dir = std::getenv("TROVELA_OSM_DIR"); dir && *dir) return dir;
        if (*TROVELA_OSM_DIR) return TROVELA_OSM_DIR;
        return Source("../shared/data/osm");
    }
    static void SetUpTestSuite() {
        s_error.clear();
        s_extract = ExtractFolder() + "/monaco.osm.pbf";
        // Without the extract s_device stays null and s_error empty; SetUp checks for the file
        // again and skips the tests.
        if (!std::filesystem::exists(s_extract)) return;
        s_device = new testsupport::TempDir;
        testsupport::ChildProcess install;
        // Whether the tool did not start or ended with another status than 0, its output is kept
        // as the reason, and the import is not tried on a half-made device.
        if (!install.Start(CONTENT_PATH, {"install", Source("content"), s_device->Path()}) ||
            install.WaitForExit(kGenerousMs) != 0) {
            s_error = "content install: " + install.Output();
            return;
        }
        if (std::string why; !testsupport::ImportThroughCache(MAPSET_PATH, s_extract,
                                                              s_device->File("trovela"), kGenerousMs, &why)) {
            s_error = why;
            return;
        }
        // The geocoder's street-word aliases, as scripts/run.sh places them.
        std::filesystem::create_directories(s_device->File("trovela/info"));
        // The aliases are put in place after the import, which has filled the same trovela folder,
        // and replace files of the same names there.
        for (const char* name : {"synonym.afx", "synonym.typ"})
            std::filesystem::copy_file(Source("content/geocode/") + name,
                                       s_device->File("trovela/info/") + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() {
        // Deleting is harmless when the suite was skipped and the pointer is still null.
        delete s_device;
        s_device = nullptr;
    }
    void SetUp() override {
        // A missing extract skips the test, whereas a failed install or import, checked next,
        // fails it. Either way the test body does not run, so bodies may use s_device unchecked.
        if (!std::filesystem::exists(s_extract)) GTEST_SKIP() << "the Monaco extract is not at " << s_extract;
        ASSERT_TRUE(s_error.empty()) << s_error;
    }
    // The tool's exit status over the script; its output in m_output, its log in m_log.
    int RunSession(const std::string& script) {
        // The tests expect 0 for a script that ran through, 2 for a fault in the script and 3 for
        // a wait that ran out of time. A tool that cannot be started gives -1 and leaves m_output
        // and m_log as they were.
        testsupport::ChildProcess run;
        if (!run.Start(UISESSION_PATH, {s_device->Path(), script, "--out", m_out.Path()})) return -1;
        const int status = run.WaitForExit(kGenerousMs);
        m_output = run.Output();
        // Read after the process has ended, whatever its status, so a failing run's log is there
        // for the assertion messages.
        m_log = ReadText(m_out.File("session.log"));
        return status;
    }
    // The path of the picture of that name in the output folder, or an empty string. Inside the
    // fixture this method hides the struct Shot, which is why the tests have to write `struct
    // Shot` for the type.
    std::string Shot(const std::string& name) {
        for (const auto& entry : std::filesystem::directory_iterator(m_out.Path())) {
            const std::string file = entry.path().filename().string();
            // The whole rest of the file name must be equal, so asking for "demo_held" does not
            // pick up "demo_still_held".
            if (file.size() > 3 && file.substr(3) == name + ".png") return entry.path().string();
        }
        return std::string();
    }

    static inline testsupport::TempDir* s_device = nullptr;
    static inline std::string s_error, s_extract;
    // googletest makes a new fixture object for each test, so these folders are new as well.
    // Several runs within one test share m_out.
    testsupport::TempDir m_out, m_scripts;
    std::string m_output, m_log;
};

// Checks the session in its own order: the screens passed through, the confirmed address, the
// route's summary, the drive's progress, and the recent places after the arrival. The pictures
// come last.
TEST_F(UiSessionMonacoTest, TheAddressSessionReachesAvenueAlbertIIAndDrivesThere) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-address.txt")), 0) << m_output << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    // Neighbouring shots with the same top dialog are folded into one entry, so the number of
    // shots taken during the drive does not matter to the expected list.
    std::vector<std::string> tops;
    // The arrival's own question comes after the drive.
    for (const auto& s : shots)
        if (s.name.find("-arrived") == std::string::npos && (tops.empty() || tops.back() != s.top))
            tops.push_back(s.top);
    EXPECT_EQ(tops,
              (std::vector<std::string>{"navdlg_2d", "menu_main", "menu_destination", "address_city",
                                        "address_street", "address_housenum", "confirm_destination",
                                        "route_calc", "navdlg_2d", "popup_returntrip", "recentstopsdlg"}))
        << m_log;

    const auto* confirm = Find(shots, "confirm_destination");
    ASSERT_NE(confirm, nullptr);
    // Asserted first because at() throws on a missing name. The same guard stands before the other
    // lookups of this kind.
    ASSERT_EQ(confirm->texts.count("Address"), 1u);
    // The house number typed as "71" and taken back to "7" with the backspace key.
    EXPECT_EQ(confirm->texts.at("Address").rfind("7 Avenue Albert II", 0), 0u)
        << confirm->texts.at("Address");
    const auto* route = Find(shots, "route_calc");
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->texts.count("routecalctripinfo"), 1u);
    EXPECT_TRUE(std::regex_match(route->texts.at("routecalctripinfo"),
                                 std::regex(R"(Trip:?  [0-9.]+ (mi|km), ([0-9]+ min|0:[0-9]{2} hr))")))
        << route->texts.at("routecalctripinfo");

    // The drive: guidance on the shown driving screen, the distance going down, an arrival.
    std::set<std::string> instructions;
    // -1 means that no distance has been read yet, so the first reading is compared with nothing.
    double last = -1;
    std::string lastText;
    int driveShots = 0;
    for (const auto& s : shots) {
        if (s.name.find("-drive-") == std::string::npos) continue;
        ++driveShots;
        ASSERT_EQ(s.visible.count("TurnInstruction"), 1u) << s.name;
        ASSERT_EQ(s.texts.count("DistToDest"), 1u) << s.name;
        EXPECT_TRUE(s.visible.at("TurnInstruction")) << s.name << ": the driving screen is shown";
        instructions.insert(s.texts.at("TurnInstruction"));
        const std::string text = s.texts.at("DistToDest");
        const double miles = Miles(text);
        // A text that is no distance is left out and does not replace the last reading, so the
        // next one is still compared with the last that could be read.
        if (miles < 0) continue;
        // The allowance absorbs rounding when the unit changes: after "0.5 mi", a reading of "900
        // yds" is 0.511 miles, more than before but under 0.5 + 0.028.
        if (last >= 0)
            EXPECT_LE(miles, last + Step(text) + 1e-6) << s.name << ": " << lastText << " then " << text;
        last = miles;
        lastText = text;
    }
    EXPECT_GE(driveShots, 3);
    // The set counts different instructions, so a drive that showed the same one throughout would
    // fail here however many shots it took.
    EXPECT_GE(instructions.size(), 3u) << m_log;
    EXPECT_NE(m_log.find("arrived after"), std::string::npos);

    // After the arrival the destination heads the recent places.
    const auto* recent = Find(shots, "recent");
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->texts.count("recentstops_listbox"), 1u);
    std::smatch firstRow;
    // Kept in a named string because the match results point into it and are read further down.
    const std::string rows = recent->texts.at("recentstops_listbox");
    ASSERT_TRUE(std::regex_search(rows, firstRow, std::regex(R"re(rows [0-9]+ \| ([^|]+))re"))) << rows;
    EXPECT_NE(firstRow[1].str().find("Avenue Albert II"), std::string::npos) << rows;

    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"menu_main", "main_menu"},         {"menu_destination", "destination_menu"},
        {"address_street", "address_page"}, {"confirm_destination", "confirmation"},
        {"route_calc", "route_screen"},     {"driving_guidance", "driving_screen"}};
    // Each pair maps a shot's name to its golden's name. The trace adds the kind to the failures,
    // which come from within the helper.
    for (const auto& [shot, kind] : kinds) {
        SCOPED_TRACE(kind);
        ExpectLikeGolden(Shot(shot), kind);
    }
}

TEST_F(UiSessionMonacoTest, TheDemonstrationSessionSpeedsUpPausesStopsAndStepsTheTurns) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-demo.txt")), 0) << m_output << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    // The speed read-out from the start, then after each "faster".
    std::vector<std::string> speeds;
    for (const char* name : {"demo_controls", "demo_faster", "demo_faster_again"}) {
        const auto* shot = Find(shots, name);
        ASSERT_NE(shot, nullptr) << name;
        ASSERT_EQ(shot->top, "popup_demo_controls") << name;
        // A missing read-out becomes an empty string, so it shows up in the comparison of the
        // whole list instead of throwing.
        speeds.push_back(shot->texts.count("speed") ? shot->texts.at("speed") : "");
    }
    EXPECT_EQ(speeds, (std::vector<std::string>{"3x", "4x", "5x"}));
    // Playing, the vehicle moves along the route; held, it stands.
    const auto* playing = Find(shots, "demo_playing");
    const auto* playingOn = Find(shots, "demo_playing_on");
    const auto* held = Find(shots, "demo_held");
    const auto* stillHeld = Find(shots, "demo_still_held");
    // All four are checked at once, before the vehicle positions are read through the pointers.
    ASSERT_TRUE(playing && playingOn && held && stillHeld);
    EXPECT_FALSE(playing->vehicle.empty());
    EXPECT_NE(playing->vehicle, playingOn->vehicle) << "the demonstration drives the vehicle";
    EXPECT_EQ(held->vehicle, stillHeld->vehicle);
    // Paused, the screen stands still; the stop brings the route screen back.
    ExpectStill(Shot("demo_held"), Shot("demo_still_held"));
    ExpectStill(Shot("demo_paused"), Shot("demo_still_paused"));
    const auto* stopped = Find(shots, "demo_stopped");
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->top, "route_calc");
    // The turn maps step through the route's maneuvers and back.
    std::set<std::string> prompts;
    std::vector<std::string> order;
    for (const char* name : {"turn_first", "turn_second", "turn_third", "turn_back"}) {
        const auto* shot = Find(shots, name);
        ASSERT_NE(shot, nullptr) << name;
        ASSERT_EQ(shot->texts.count("navprompt"), 1u) << name;
        prompts.insert(shot->texts.at("navprompt"));
        order.push_back(shot->texts.at("navprompt"));
    }
    // The last of the four prompts must equal the second, so at most three can differ: this check
    // therefore demands that the first three turns all have different prompts.
    EXPECT_GE(prompts.size(), 3u) << m_log;
    EXPECT_EQ(order[3], order[1]) << "back one turn";
}

TEST_F(UiSessionMonacoTest, ThePoiSessionTakesTheFirstPlaceNearTheCasinoAndGuidesThere) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-poi.txt")), 0) << m_output << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    const auto* results = Find(shots, "poi_results");
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->texts.count("poi_list"), 1u);
    std::smatch rows;
    const std::string list = results->texts.at("poi_list");
    // From "rows 12 | Casino | Hotel" this takes "12" and "Casino". The lazy group and the
    // optional space trim the blank before the bar, which the exact comparison with the info bar's
    // label needs.
    ASSERT_TRUE(std::regex_search(list, rows, std::regex(R"re(rows ([0-9]+) \| ([^|]+?) ?(\||$))re")))
        << list;
    EXPECT_GT(std::stoi(rows[1].str()), 0);
    const std::string first = rows[2].str();
    const auto* confirm = Find(shots, "confirm_destination");
    ASSERT_NE(confirm, nullptr);
    const auto* guidance = Find(shots, "driving_guidance");
    ASSERT_NE(guidance, nullptr);
    EXPECT_EQ(guidance->top, "navdlg_2d");
    ASSERT_EQ(guidance->visible.count("TurnInstruction"), 1u);
    EXPECT_TRUE(guidance->visible.at("TurnInstruction")) << "the driving screen is shown";
    // The info bar names the trip's last stop: the place chosen.
    ASSERT_EQ(guidance->texts.count("LeftSideLabel"), 1u);
    EXPECT_EQ(guidance->texts.at("LeftSideLabel"), first);
    EXPECT_NE(m_log.find("arrived after"), std::string::npos);
    SCOPED_TRACE("poi_results");
    ExpectLikeGolden(Shot("poi_results"), "poi_results");
}

TEST_F(UiSessionMonacoTest, TheCrossStreetAndIntersectionSessionsReachTheSameCorner) {
    // Where tools/geocode --cross "Monaco" "Boulevard Albert 1er" "Antoi" places the corner.
    const double cornerLat = 43.7354, cornerLon = 7.4212;
    // The two scripts differ in their pages: the intersection session has no house number step.
    // Both must end in a stop at the same corner.
    const struct {
        const char* script;
        const char* crossPage;
        std::vector<std::string> tops;
    } sessions[] = {
        {"content/sessions/monaco-crossstreet.txt",
         "address_crossstreet",
         {"menu_destination", "address_city", "address_street", "address_housenum", "address_crossstreet",
          "confirm_destination"}},
        {"content/sessions/monaco-intersection.txt",
         "intersection_street2",
         {"address_city", "intersection_street1", "intersection_street2", "confirm_destination"}},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.script);
        ASSERT_EQ(RunSession(Source(session.script)), 0) << m_output << m_log;
        const std::vector<struct Shot> shots = ReadShots(m_log);
        std::vector<std::string> tops;
        // The script's name goes into the gallery file names, so the second session does not
        // overwrite the first one's pictures.
        const std::string stem = std::filesystem::path(session.script).stem().string();
        std::filesystem::create_directories(testsupport::GalleryDir());
        for (const auto& s : shots) {
            // Not folded as in the address test: every shot adds an entry, so a shot added to a
            // script must be added to its list too.
            tops.push_back(s.top);
            const std::string picture = Shot(s.name.substr(3));
            if (!picture.empty())
                std::filesystem::copy_file(picture,
                                           testsupport::GalleryDir() + "/uisession_" + stem + "_" +
                                               s.name.substr(3) + ".png",
                                           std::filesystem::copy_options::overwrite_existing);
        }
        EXPECT_EQ(tops, session.tops) << m_log;
        const auto* cross = Find(shots, session.crossPage);
        ASSERT_NE(cross, nullptr);
        ASSERT_EQ(cross->texts.count("AddressList"), 1u);
        EXPECT_NE(cross->texts.at("AddressList").find("Rue Princesse Antoinette"), std::string::npos)
            << cross->texts.at("AddressList");
        std::smatch at;
        const std::regex point(R"re(stop (-?[0-9.]+),(-?[0-9.]+))re");
        // The stop of the confirmation's shot.
        const size_t confirmShot = m_log.find("-confirm_destination top ");
        ASSERT_NE(confirmShot, std::string::npos) << m_log;
        const std::string after = m_log.substr(confirmShot);
        ASSERT_TRUE(std::regex_search(after, at, point)) << after;
        const double lat = std::stod(at[1].str()), lon = std::stod(at[2].str());
        // Flat-earth distance, good enough over so short a way: the degree differences become
        // radians, the one in longitude shrunk by the cosine of the latitude. An error of 0.0004
        // degrees in latitude is about 44 metres and passes; 0.0005 is about 56 and fails.
        const double metres =
            6371000.0 * std::hypot((lat - cornerLat) * M_PI / 180,
                                   (lon - cornerLon) * M_PI / 180 * std::cos(lat * M_PI / 180));
        EXPECT_LT(metres, 50.0) << lat << "," << lon;
    }
}

TEST_F(UiSessionMonacoTest, TheHandOverSessionRoutesToTheAddressAnotherProgramWrote) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-handover.txt")), 0) << m_output << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    const auto* route = Find(shots, "route_preview");
    ASSERT_NE(route, nullptr) << m_log;
    EXPECT_EQ(route->top, "route_calc");
    ASSERT_EQ(route->texts.count("routecalctripinfo"), 1u);
    // The Casino to 7 Avenue Albert II, as the address session's route.
    EXPECT_TRUE(std::regex_match(route->texts.at("routecalctripinfo"),
                                 std::regex(R"(Trip:?  1\.[0-9] (mi|km), [0-9] min)")))
        << route->texts.at("routecalctripinfo");
    // This screen has a golden of its own, apart from the address session's "route_screen".
    ExpectLikeGolden(Shot("route_preview"), "route_preview_handover");
}

TEST_F(UiSessionMonacoTest, TheSettingsSessionSavesWhatItsPagesChangedAndTheMapTurnsNorthUpAtNight) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-settings-display.txt")), 0) << m_output << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    std::vector<std::string> tops;
    for (const auto& s : shots)
        if (tops.empty() || tops.back() != s.top) tops.push_back(s.top);
    EXPECT_EQ(tops, (std::vector<std::string>{"navdlg_2d", "menu_main", "menu_settings", "settings_guidance",
                                              "settings_speed", "settings_map", "settings_mapdisplay",
                                              "menu_settings", "navdlg_2d"}))
        << m_log;
    // The newline closes each value, so "= 2" cannot be satisfied by a logged 25. The doubled
    // backslash is a single one in the log.
    for (const char* saved :
         {"setting User Settings\\Cutoff3 = 0\n", "setting Speed Warnings\\DisplaySpeedLimit = 2\n",
          "setting GPSInfo\\MapHeadingUp = 0\n", "setting User Settings\\DayNightMode = 1\n"})
        EXPECT_NE(m_log.find(saved), std::string::npos) << saved << m_log;
    const auto* display = Find(shots, "map_display");
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->texts.count("maprotation"), 1u);
    EXPECT_NE(display->texts.at("maprotation").find("| North up"), std::string::npos)
        << display->texts.at("maprotation");
    // Night and north up: the driving screen is no longer the one the session started on (the start's
    // picture beside it in the gallery).
    EXPECT_NE(ReadText(Shot("driving_before")), ReadText(Shot("driving_after")));
    std::filesystem::create_directories(testsupport::GalleryDir());
    std::filesystem::copy_file(Shot("driving_before"),
                               testsupport::GalleryDir() + "/uisession_driving_day_heading_up.png",
                               std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::pair<std::string, std::string>> kinds = {{"map_display", "map_display_page"},
                                                                    {"driving_after", "driving_north_night"}};
    for (const auto& [shot, kind] : kinds) {
        SCOPED_TRACE(kind);
        ExpectLikeGolden(Shot(shot), kind);
    }
}

TEST_F(UiSessionMonacoTest, TheRoutingProfileSessionSavesALorryProfileAndMakesItActive) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-routing-profile.txt")), 0) << m_output << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    const auto* height = Find(shots, "height");
    ASSERT_NE(height, nullptr) << m_log;
    // A missing field compares as an empty string, so the failure carries the log and the checks
    // after it still run.
    EXPECT_EQ(height->texts.count("InputMajor") == 1 ? height->texts.at("InputMajor") : "", "13") << m_log;
    EXPECT_EQ(height->texts.count("InputMinor") == 1 ? height->texts.at("InputMinor") : "", "6") << m_log;
    const auto* after = Find(shots, "profiles_after");
    ASSERT_NE(after, nullptr) << m_log;
    EXPECT_EQ(after->top, "settings_routing_profile");
    ASSERT_EQ(after->texts.count("Profile_Select"), 1u) << m_log;
    EXPECT_NE(after->texts.at("Profile_Select").find("Default"), std::string::npos) << after->texts.at("Profile_Select");
    EXPECT_NE(after->texts.at("Profile_Select").find("Lorry"), std::string::npos) << after->texts.at("Profile_Select");
    EXPECT_NE(m_log.find("setting User Settings\\ActiveProfileName = Lorry\n"), std::string::npos) << m_log;
    std::filesystem::create_directories(testsupport::GalleryDir());
    // These pictures are for looking at only and have no golden. A shot that is missing still
    // fails the test, since copy_file throws on the empty path.
    for (const char* shot : {"vehicle", "height", "save_profile", "profiles_after"})
        std::filesystem::copy_file(Shot(shot), testsupport::GalleryDir() + "/uisession_routing_" + shot + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST_F(UiSessionMonacoTest, TheFuelCostSessionSavesTheTypedFiguresAndWritesTheStateReport) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-settings-trip.txt")), 0) << m_output << m_log;
    // The three escaped bytes are the euro sign in UTF-8, the form in which the log must hold it.
    for (const char* saved : {"setting FuelCost\\ShowFuelCost = 1\n", "setting FuelCost\\FuelCostMPG = 8.5\n",
                              "setting FuelCost\\FuelCostPerUnit = 1.65\n",
                              "setting FuelCost\\FuelCostCurrency = \xE2\x82\xAC\n"})
        EXPECT_NE(m_log.find(saved), std::string::npos) << saved << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    const auto* again = Find(shots, "fuel_cost_again");
    ASSERT_NE(again, nullptr) << m_log;
    EXPECT_EQ(again->top, "settings_fuelcost");
    ASSERT_EQ(again->texts.count("fuelcost_mpg"), 1u);
    // Looked for anywhere in the text, so a unit or label around the figure does not matter.
    EXPECT_NE(again->texts.at("fuelcost_mpg").find("8.5"), std::string::npos);
    const auto* driving = Find(shots, "driving_after");
    ASSERT_NE(driving, nullptr) << m_log;
    EXPECT_EQ(driving->top, "navdlg_2d");
}

// A destination by its coordinates is routed from the car (the route screen put the car in front of the
// lone destination the wizard handed over before the first fix was kept), and the drive into France
// brings the welcome.
TEST_F(UiSessionMonacoTest, TheBorderSessionRoutesToCoordinatesInFranceAndWelcomesTheDriver) {
    ASSERT_EQ(RunSession(Source("content/sessions/monaco-border.txt")), 0) << m_output << m_log;
    bool welcomed = false;
    // The popup may come at any shot of the drive, so the whole log is searched instead of a named
    // shot.
    for (const auto& shot : ReadShots(m_log))
        if (shot.top == "popup_countryborder" && shot.texts.count("MsgDescription") == 1 &&
            shot.texts.at("MsgDescription").find("France") != std::string::npos)
            welcomed = true;
    EXPECT_TRUE(welcomed) << m_log;
}

TEST_F(UiSessionMonacoTest, TheSendLocationSessionLeavesThePlaceAndTheTripsTravelTimeInTheOutbox) {
    testsupport::TempDir outbox;
    ::setenv("TROVELA_OUTBOX", outbox.Path().c_str(), 1);
    // The status is kept and the variable removed before anything is asserted; otherwise a failing
    // run would leave it set for the tests that follow in this process.
    const int status = RunSession(Source("content/sessions/monaco-sendlocation.txt"));
    ::unsetenv("TROVELA_OUTBOX");
    ASSERT_EQ(status, 0) << m_output << m_log;
    const std::vector<struct Shot> shots = ReadShots(m_log);
    for (const char* page : {"send_location_select", "send_location_enter", "send_location_preview"})
        EXPECT_NE(Find(shots, page), nullptr) << page;
    const auto* preview = Find(shots, "send_location_preview");
    ASSERT_NE(preview, nullptr) << m_log;
    ASSERT_EQ(preview->texts.count("TextBoxMessage"), 1u);
    EXPECT_NE(preview->texts.at("TextBoxMessage").find("Place du Casino"), std::string::npos)
        << preview->texts.at("TextBoxMessage");
    const auto* next = Find(shots, "send_location_preview_next");
    ASSERT_NE(next, nullptr) << m_log;
    EXPECT_NE(next->texts.at("TextBoxMessage").find("Travel time:"), std::string::npos)
        << next->texts.at("TextBoxMessage");
    std::vector<std::string> sent;
    for (const auto& entry : std::filesystem::directory_iterator(outbox.Path()))
        sent.push_back(ReadText(entry.path().string()));
    // Directory order is not specified. Each message starts with its recipient's line, and the two
    // differ in the last digit, so sorting puts them in a fixed order.
    std::sort(sent.begin(), sent.end());
    // Must hold before sent[0] and sent[1] are read.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("To: +377 99 00 00 00\n", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find("Place du Casino"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[1].rfind("To: +377 99 00 00 01\n", 0), 0u) << sent[1];
    EXPECT_NE(sent[1].find("Travel time:"), std::string::npos) << sent[1];
}

TEST_F(UiSessionMonacoTest, AScriptFaultNamesItsLineAndAWaitEndsInItsTime) {
    // Comment lines count in the numbering: the unknown command stands on the third line, after
    // the comment and a wait that succeeds.
    const std::string bad = m_scripts.Write("bad.txt", "# a fault\nwait navdlg_2d 60\nfly to the moon\n");
    EXPECT_EQ(RunSession(bad), 2) << m_output;
    EXPECT_NE(m_output.find("line 3"), std::string::npos) << m_output;
    EXPECT_NE(m_output.find("navdlg_2d"), std::string::npos) << "the top dialog is named: " << m_output;

    const std::string never = m_scripts.Write("never.txt", "wait navdlg_2d 60\nwait no_such_dialog " +
                                                               std::to_string(kNeverSeconds) + "\n");
    const auto start = std::chrono::steady_clock::now();
    // A wait that runs out has its own status, apart from the 2 of a faulty script, and still
    // leaves a picture named "timeout".
    EXPECT_EQ(RunSession(never), 3) << m_output;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              kNeverMostSeconds);
    EXPECT_NE(m_output.find("line 2"), std::string::npos) << m_output;
    EXPECT_FALSE(Shot("timeout").empty()) << "a last shot";

    // Every command here is well formed; the fault is the row number, past the end of a menu that
    // is really open. It must count as a script fault, not as a wait that ran out.
    const std::string pastEnd =
        m_scripts.Write("rows.txt", "wait navdlg_2d 60\ntap MenuButton\nwait menu_main\n"
                                    "row mainmenu 99\n");
    EXPECT_EQ(RunSession(pastEnd), 2) << m_output;
    EXPECT_NE(m_output.find("line 4"), std::string::npos) << m_output;

    // Malformed arguments: a missing or empty name, a missing value, a number refused by the tool,
    // a word too many. Each line runs in a session of its own, since a script ends at its first
    // fault.
    for (const char* line : {"registry Street", "registry =x", "post 0", "post 131", "post 11 x", "post",
                             "setting Cutoff3", "setting \\Cutoff3", "setting User Settings\\=1"}) {
        const std::string script =
            m_scripts.Write("hand.txt", "wait navdlg_2d 60\n" + std::string(line) + "\n");
        EXPECT_EQ(RunSession(script), 2) << line << ": " << m_output;
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // googletest has already taken its own flags out of the arguments, so this looks through what
    // is left. It has to happen before the tests run, as they read the flag.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--update-goldens") g_updateGoldens = true;
    return RUN_ALL_TESTS();
}
