// The poi tool as a user runs it, on Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; monaco.osm.pbf of the project's shared data) imported with the map-set command,
// which writes its POI set. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

using testsupport::ChildProcess;

// Runs the poi tool as a child process against the imported Monaco map set and turns its printed
// result lines into values the tests can compare. Poi() puts the map-set path in front of a test's
// arguments, waits for the tool to exit, keeps the exit status and full output, and splits the
// result lines into parallel vectors. The tests share one imported folder, so a set that one run
// imports, edits or regrids is what later runs search.
class PoiToolTest : public tooltest::ImportedMonacoTest {
protected:
    // The result lines' distances and category keys, and the whole output.
    struct Run {
        // Entry i of miles, names and keys comes from the same result line; they are filled
        // together, so their sizes agree.
        int status = -1;
        std::string output;
        std::vector<double> miles;
        std::vector<std::string> keys;
        std::vector<std::string> names;
    };
    Run Poi(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), s_dir ? s_dir->File("monaco") : "");
        ChildProcess tool;
        Run run;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot stand
        // in a function that returns a Run.
        EXPECT_TRUE(tool.Start(POI_PATH, arguments));
        run.status = tool.WaitForExit(kGenerousMs);
        run.output = tool.Output();
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const size_t bar = line.find(" mi | ");
            // Only lines holding " mi | " are results; summaries and messages are skipped. Session
            // lines put a bearing after "mi", so they leave the vectors empty and are checked
            // through output.
            if (bar == std::string::npos) continue;
            run.miles.push_back(std::atof(line.substr(line.find(' ') + 1).c_str()));
            // For a line such as "1 0.18 mi | Bughin | pharmacy | ...", bar is 6, name 12 and key
            // 21, so the name has 21 - 3 - 12 = 6 characters. The distance is read after the first
            // space, where atof stops at " mi".
            const size_t name = bar + 6, key = line.find(" | ", name) + 3;
            run.names.push_back(line.substr(name, key - 3 - name));
            run.keys.push_back(line.substr(key, line.find(" | ", key) - key));
        }
        return run;
    }
};

TEST_F(PoiToolTest, PharmaciesNearestFirstAndAMuseumByName) {
    const Run pharmacies = Poi({"--near", "43.7310,7.4240", "--category", "pharmacy"});
    ASSERT_EQ(pharmacies.status, 0) << pharmacies.output;
    ASSERT_EQ(pharmacies.miles.size(), 10u) << pharmacies.output;
    // Equal distances are allowed, since neighbours need only be in non-decreasing order.
    for (size_t i = 0; i < pharmacies.miles.size(); ++i) {
        EXPECT_EQ(pharmacies.keys[i], "pharmacy") << pharmacies.output;
        if (i > 0) {
            EXPECT_GE(pharmacies.miles[i], pharmacies.miles[i - 1]) << pharmacies.output;
        }
    }
    EXPECT_NE(pharmacies.output.find("passes 1 results 10 "), std::string::npos) << pharmacies.output;

    const Run museum = Poi({"--near", "43.7310,7.4240", "--name", "Ocean"});
    ASSERT_EQ(museum.status, 0) << museum.output;
    ASSERT_FALSE(museum.names.empty()) << museum.output;
    EXPECT_EQ(museum.names[0], "Oceanographic Museum");
    EXPECT_EQ(museum.keys[0], "museum");

    // A widening search for the health category: its pharmacies count as sub-categories.
    const Run health = Poi({"--near", "43.7310,7.4240", "--category", "health", "--widen", "--limit", "3"});
    ASSERT_EQ(health.status, 0) << health.output;
    EXPECT_EQ(health.miles.size(), 3u) << health.output;
}

TEST_F(PoiToolTest, TheScreensSearchStateFromAFedPosition) {
    const Run near =
        Poi({"--session", "--from", "43.7393,7.4277", "--course", "0", "--category", "pharmacy"});
    ASSERT_EQ(near.status, 0) << near.output;
    // rfind with position 0 tests for a prefix only. Ending it at "28" accepts any bearing from
    // 280 to 289.
    EXPECT_EQ(near.output.rfind("1 0.18 mi 28", 0), 0u) << "Bughin first, about 281 degrees:\n"
                                                        << near.output;
    EXPECT_NE(near.output.find(" deg | Bughin | pharmacy | 43.7"), std::string::npos) << near.output;
    EXPECT_NE(near.output.find("stop Bughin |  | Monaco | 98000\n"), std::string::npos) << near.output;
    const Run categories = Poi({"--categories"});
    ASSERT_EQ(categories.status, 0) << categories.output;
    EXPECT_NE(categories.output.find("category 350 Health "), std::string::npos) << categories.output;
}

TEST_F(PoiToolTest, BadUsageAndUnknownCategories) {
    // Four refusals: a position without its longitude, a category without a position, a limit of
    // zero, and a category key that does not exist. Each must exit with 2.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--near", "43.7310"}, {"--category", "pharmacy"},
          {"--near", "43.7310,7.4240", "--limit", "0"}, {"--near", "43.7310,7.4240", "--category", "volcano"}}) {
        const Run run = Poi(arguments);
        EXPECT_EQ(run.status, 2) << run.output;
    }
}

// The user's own places: a comma-separated file of three and a record file of two, each into its own
// set and category, then found around the Casino by that category.
TEST_F(PoiToolTest, ImportedPlacesAreFoundByTheirCategory) {
    const std::string csv = s_dir->File("mine.csv");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool reads it. The header row is not counted among the 3 POIs read.
    std::ofstream(csv)
        << "Name,Lat,Lon,Phone\nMy Casino Spot,43.7393,7.4286,555 1\nHarbour Bench,43.7350,7.4250,\n"
           "Palace View,43.7312,7.4198,\n";
    // Builds one binary record: type byte 2, a four-byte little-endian length, longitude,
    // latitude, then the zero-terminated name. Adding 0.5 before truncation rounds correctly for
    // positive coordinates only.
    auto record = [](double lat, double lon, const std::string& name) {
        std::string body;
        // Longitude comes first, in units of 1/100000 degree, low byte first: 7.4280 becomes
        // 742800, written as 90 55 0B 00 in hex.
        for (int32_t v : {int32_t(lon * 100000 + 0.5), int32_t(lat * 100000 + 0.5)})
            for (int b = 0; b < 4; ++b)
                body += char(uint32_t(v) >> (8 * b));
        body += name + std::string(1, '\0');
        // The length includes the five header bytes: "Cam Square" gives 8 + 10 + 1 + 5 = 24. Only
        // its low two bytes are written, so a record must stay below 65536 bytes.
        const uint32_t length = uint32_t(body.size() + 5);
        return std::string(1, '\2') + char(length) + char(length >> 8) + '\0' + '\0' + body;
    };
    const std::string ov2 = s_dir->File("cams.ov2");
    std::ofstream(ov2, std::ios::binary)
        << record(43.7390, 7.4280, "Cam Casino@50") + record(43.7400, 7.4290, "Cam Square");

    const Run mine = Poi({"--import", csv, "--into", "Mine", "--category", "mine"});
    ASSERT_EQ(mine.status, 0) << mine.output;
    EXPECT_EQ(mine.output.rfind("read 3 POIs; imported 3 into Mine (category ", 0), 0u) << mine.output;
    EXPECT_NE(mine.output.find(" mine)\n"), std::string::npos) << mine.output;
    const Run cams = Poi({"--import", ov2, "--into", "Cams", "--category", "cams"});
    ASSERT_EQ(cams.status, 0) << cams.output;
    EXPECT_EQ(cams.output.rfind("read 2 POIs; imported 2 into Cams (category ", 0), 0u) << cams.output;

    const Run foundMine = Poi({"--near", "43.7393,7.4286", "--category", "mine"});
    ASSERT_EQ(foundMine.status, 0) << foundMine.output;
    // Nearest first from the search point: 0 m, then roughly 560 m and 1150 m.
    EXPECT_EQ(foundMine.names, (std::vector<std::string>{"My Casino Spot", "Harbour Bench", "Palace View"}))
        << foundMine.output;
    const Run foundCams = Poi({"--near", "43.7393,7.4286", "--category", "cams"});
    ASSERT_EQ(foundCams.status, 0) << foundCams.output;
    // The name stored as "Cam Casino@50" is listed without its "@50" part.
    EXPECT_EQ(foundCams.names, (std::vector<std::string>{"Cam Casino", "Cam Square"})) << foundCams.output;

    // A missing option exits with 2, a file that cannot be read with 1.
    EXPECT_EQ(Poi({"--import", csv}).status, 2) << "no set named";
    EXPECT_EQ(Poi({"--import", s_dir->File("absent.csv"), "--into", "X"}).status, 1);
}

} // namespace

namespace {

// A fresh import of its own: the set is edited and regridded in place.
class PoiEditToolTest : public PoiToolTest {};

TEST_F(PoiEditToolTest, APlaceAddedAndDeletedInPlaceAndTheSetRegriddedAfterTheMapChanged) {
    const std::vector<std::string> near = {"--near",   "43.7393,7.4277", "--category",
                                           "pharmacy", "--limit",        "30"};
    const Run before = Poi(near);
    ASSERT_EQ(before.status, 0) << before.output;
    ASSERT_GT(before.names.size(), 3u) << before.output;

    const Run added = Poi({"--add", "monaco", "Corner Pharmacy", "43.7396,7.4281", "--category", "pharmacy"});
    ASSERT_EQ(added.status, 0) << added.output;
    // Must be fatal: the substr(9) below skips this nine-character prefix and would throw on a
    // shorter output.
    ASSERT_EQ(added.output.rfind("added at ", 0), 0u) << added.output;
    const std::string index = added.output.substr(9, added.output.find(' ', 9) - 9);
    EXPECT_EQ(added.output, "added at " + index + " in monaco\n");
    const Run with = Poi(near);
    ASSERT_FALSE(with.names.empty()) << with.output;
    EXPECT_EQ(with.names[0], "Corner Pharmacy") << with.output;
    std::vector<std::string> others(with.names.begin() + 1, with.names.end());
    std::vector<std::string> expected = before.names;
    // With the limit of 30 already reached, the new first row pushes the last old one out, so the
    // old list is cut to the 29 rows left to compare.
    expected.resize(std::min(expected.size(), others.size()));
    EXPECT_EQ(others, expected) << "every other row as before";

    const Run deleted = Poi({"--delete", "monaco", index});
    ASSERT_EQ(deleted.status, 0) << deleted.output;
    EXPECT_EQ(deleted.output, "deleted " + index + "\n");
    // The same names in the same order as before the addition, which also restores the baseline
    // for the regrid check below.
    EXPECT_EQ(Poi(near).names, before.names);
    EXPECT_EQ(Poi({"--delete", "monaco", "999999"}).status, 1);
    EXPECT_EQ(Poi({"--delete", "nosuch", "0"}).status, 1);

    // The set made for other grid data waits: no search finds it until the regrid.
    const std::string version = s_dir->File("monaco/EU/places/monaco/version.dat");
    std::ifstream in(version);
    std::stringstream text;
    text << in.rdbuf();
    std::string changed = text.str();
    const size_t grid = changed.find("Grid Data: ");
    ASSERT_NE(grid, std::string::npos) << changed;
    const size_t end = changed.find('\n', grid);
    // Appends a digit to the end of the "Grid Data: " line, so a value 12 would become 129 and no
    // longer match the map. Without a newline after it, the end of the file is the end of the
    // line.
    changed.insert(end == std::string::npos ? changed.size() : end, "9");
    std::ofstream(version, std::ios::trunc) << changed;
    EXPECT_TRUE(Poi(near).names.empty());
    const Run regrid = Poi({"--regrid"});
    ASSERT_EQ(regrid.status, 0) << regrid.output;
    EXPECT_NE(regrid.output.find("regrid monaco: "), std::string::npos) << regrid.output;
    EXPECT_NE(regrid.output.find(" kept, 0 dropped, state 1\n"), std::string::npos) << regrid.output;
    EXPECT_EQ(Poi(near).names, before.names);
}

} // namespace
