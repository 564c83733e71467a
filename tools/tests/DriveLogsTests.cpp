// The logs of a real drive: Monaco (OpenStreetMap data (c) OpenStreetMap contributors, Open Database
// License 1.0; monaco.osm.pbf of the project's shared data) imported by the map-set command, driven by a
// truck from Fontvieille to the Casino with its logs in a folder of the test: the month's trip log, the
// day's GPS track and miles.dat. The set's region is made region 4 here, the one whose trucks log
// their miles. Skipped when the extract is not there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

namespace fs = std::filesystem;

struct Logs {
    std::string output;
    std::string tripName, trackName;
    long tripLines = -1, trackBytes = -1;
    unsigned records = 0;
    double miles = -1;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The record lines of a trip log (its three header lines left out), split into their fields.
std::vector<std::vector<std::string>> TripRecords(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < 3) continue;
        std::istringstream f(line);
        std::vector<std::string> fields;
        for (std::string w; f >> w;)
            fields.push_back(w);
        out.push_back(fields);
    }
    return out;
}

bool ValidSentence(const std::string& line) {
    const size_t star = line.rfind('*');
    if (line.size() < 6 || line[0] != '$' || star == std::string::npos || star + 3 > line.size()) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(line[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return line.compare(star + 1, 2, hex) == 0;
}

class DriveLogsTest : public tooltest::ImportedMonacoTest {
protected:
    static void SetUpTestSuite() {
        ImportedMonacoTest::SetUpTestSuite();
        if (s_dir) s_dir->Write("monaco/EU/data/region.dat", "North America   EU  4 1 1\r\n");
    }
    static Logs Drive(const std::string& folder, std::vector<std::string> extra) {
        std::vector<std::string> args{s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "--vehicle", "3",
                                      "--logs", folder};
        args.insert(args.end(), extra.begin(), extra.end());
        testsupport::ChildProcess drive;
        Logs logs;
        EXPECT_TRUE(drive.Start(DRIVE_PATH, args));
        EXPECT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
        logs.output = drive.Output();
        std::istringstream lines(logs.output);
        for (std::string line; std::getline(lines, line);) {
            char trip[64] = {}, track[64] = {};
            if (std::sscanf(line.c_str(), "LOGS trip %63s %ld lines, track %63s %ld bytes, mileage %u records %lf mi", trip,
                            &logs.tripLines, track, &logs.trackBytes, &logs.records, &logs.miles) == 6) {
                logs.tripName = trip;
                logs.trackName = track;
            }
        }
        return logs;
    }
};

} // namespace

TEST_F(DriveLogsTest, ATrucksDriveLeavesItsTripLogTrackAndMileage) {
    const std::string folder = s_dir->File("logs");
    const Logs first = Drive(folder, {});
    ASSERT_FALSE(first.tripName.empty()) << first.output;

    const std::string trip = ReadAll(fs::path(folder) / first.tripName);
    EXPECT_EQ(trip.rfind("StDate     StTime   EndDate", 0), 0u) << trip;
    const auto records = TripRecords(trip);
    ASSERT_EQ(records.size(), 1u) << trip;
    ASSERT_EQ(records[0].size(), 12u) << trip;
    EXPECT_EQ(records[0][8], "1") << "the drive is one segment with a fix";
    EXPECT_EQ(first.tripLines, 4);
    const double segmentMiles = std::stod(records[0][9]);
    EXPECT_GT(segmentMiles, 1.2) << "Fontvieille to the Casino is about 1.4 mi";
    EXPECT_LT(segmentMiles, 1.6);

    const std::string track = ReadAll(fs::path(folder) / first.trackName);
    EXPECT_EQ(long(track.size()), first.trackBytes);
    std::istringstream sentences(track);
    int rmc = 0;
    for (std::string line; std::getline(sentences, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << "each sentence as received";
        line.pop_back();
        EXPECT_TRUE(ValidSentence(line)) << line;
        if (line.rfind("$GPRMC,", 0) == 0) ++rmc;
    }
    EXPECT_GT(rmc, 20) << "the drive's positions";

    // miles.dat holds the one day and place the truck drove, its miles those the GPS saw it drive.
    ASSERT_EQ(first.records, 1u) << first.output;
    EXPECT_NEAR(first.miles, segmentMiles, 0.02 * segmentMiles);
    const std::string miles = ReadAll(fs::path(folder) / "miles.dat");
    ASSERT_EQ(miles.size(), 50u + 36u);
    EXPECT_EQ(miles[6], 1) << "one record";

    // The next drive that day starts with the gap since this one and adds to the same record.
    const Logs second = Drive(folder, {});
    const auto again = TripRecords(ReadAll(fs::path(folder) / second.tripName));
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1][8], "2") << "the gap since the previous run";
    EXPECT_EQ(again[1][4], records[0][5]) << "from where the last drive ended";
    EXPECT_EQ(again[2][8], "1");
    EXPECT_EQ(second.records, 1u);
    EXPECT_NEAR(second.miles, 2 * first.miles, 0.02 * first.miles);
}

// The route demo's vehicle drives nobody's miles.
TEST_F(DriveLogsTest, TheRouteDemoLogsNoMileage) {
    const Logs demo = Drive(s_dir->File("demo-logs"), {"--source", "demo"});
    ASSERT_FALSE(demo.tripName.empty()) << demo.output;
    EXPECT_EQ(demo.records, 0u) << demo.output;
}
