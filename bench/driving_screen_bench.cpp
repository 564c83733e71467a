// The driving screen's tick in the navigator itself: the scripted session of content/sessions
// (monaco-address.txt: the Casino of Monte-Carlo to 7 Avenue Albert II through the address wizard, then
// the route's track replayed at ten times real time) run by tools/uisession on a device of its own with
// the imported Monaco extract (OpenStreetMap data (c) OpenStreetMap contributors, Open Database License
// 1.0). While the drive plays, the tool times the driving screen's tick (the guidance panel record, the
// panels' texts and icons) and the frame it causes on the UI thread. No outside library draws this
// screen: the figure to beat is the tick period the tick must fit in.
//
// Prints "driving tick mean = <ms>, max = <ms>"; the goals are a mean under 5 ms and a worst under 100 ms.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

constexpr int kGenerousMs = 900000;
// The driving screen's tick period, the budget of one tick.
constexpr double kTickPeriodMs = 100.0;

bool RunTool(const std::string& tool, const std::vector<std::string>& args) {
    testsupport::ChildProcess child;
    if (!child.Start(tool, args)) return false;
    const int status = child.WaitForExit(kGenerousMs);
    if (status != 0)
        std::fprintf(stderr, "driving_screen_bench: %s ended with %d: %s\n", tool.c_str(), status,
                     child.Output().c_str());
    return status == 0;
}

} // namespace

int main() {
    const std::string extract = std::string(TROVELA_OSM_DIR) + "/monaco.osm.pbf";
    if (!std::filesystem::exists(extract)) {
        std::printf("driving_screen_bench: the Monaco extract is not at %s; nothing measured\n", extract.c_str());
        return 0;
    }
    const std::string source = TROVELA_SOURCE_DIR;
    testsupport::TempDir device, out;
    if (!RunTool(CONTENT_PATH, {"install", source + "/content", device.Path()}) ||
        !RunTool(MAPSET_PATH, {"import", extract, device.File("trovela")}))
        return 1;
    // The geocoder's street-word aliases, as scripts/run.sh places them.
    std::filesystem::create_directories(device.File("trovela/info"));
    for (const char* name : {"synonym.afx", "synonym.typ"})
        std::filesystem::copy_file(source + "/content/geocode/" + name, device.File("trovela/info/") + name,
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string times = out.File("ticks.txt");
    if (!RunTool(UISESSION_PATH, {device.Path(), source + "/content/sessions/monaco-address.txt", "--out",
                                  out.File("session"), "--tick-times", times}))
        return 1;

    std::vector<double> ticks;
    std::ifstream in(times);
    for (double ms = 0; in >> ms;)
        ticks.push_back(ms);
    if (ticks.empty()) {
        std::fprintf(stderr, "driving_screen_bench: no tick was timed\n");
        return 1;
    }
    double sum = 0;
    for (double t : ticks)
        sum += t;
    std::printf("driving tick mean = %.3f, max = %.3f (ms, %zu ticks over the Monaco drive; the tick period "
                "is %.0f ms, goals: mean under 5, max under 100)\n",
                sum / double(ticks.size()), *std::max_element(ticks.begin(), ticks.end()), ticks.size(),
                kTickPeriodMs);
    bench::PrintGoal("driving screen tick, mean", sum / double(ticks.size()), bench::Goal::kAtMost, 5.0, " ms");
    bench::PrintGoal("driving screen tick, worst", *std::max_element(ticks.begin(), ticks.end()),
                     bench::Goal::kAtMost, 100.0, " ms");
    return 0;
}
