// gpssim and gpsmonitor --playback on real data, as a user runs them: Monaco (OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; monaco.osm.pbf of the project's shared data)
// imported with the map-set command, a trip simulated across it, the track played back. Skipped when
// the extract is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/WaveFile.h"
#include "platform/audio/WaveOut.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

using testsupport::ChildProcess;

class GpsSimTest : public tooltest::ImportedMonacoTest {
protected:
    // The drive's output without what the wall clock decides: the ticks' times and the arrival clock.
    static std::string WithoutClocks(const std::string& output) {
        std::string text = std::regex_replace(output, std::regex("[0-9]+ ms"), "ms");
        text = std::regex_replace(text, std::regex("tick mean [0-9]+ us, max [0-9]+ us"), "tick times");
        return std::regex_replace(text, std::regex("eta [^ \n]+"), "eta");
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(GpsSimTest, ADriveAcrossMonacoIsWrittenAndPlayedBack) {
    const std::string track = s_dir->File("drive.gps");
    ChildProcess sim;
    // Fontvieille to the Casino of Monte Carlo.
    ASSERT_TRUE(
        sim.Start(GPSSIM_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "-o", track}));
    ASSERT_EQ(sim.WaitForExit(kGenerousMs), 0) << sim.Output();
    const std::string text = Read(track);
    size_t rmc = 0;
    for (size_t at = text.find("$GPRMC"); at != std::string::npos; at = text.find("$GPRMC", at + 1))
        ++rmc;
    EXPECT_EQ(text.compare(0, 7, "$GPGSA,"), 0);
    EXPECT_GT(rmc, 60u);
    EXPECT_NE(sim.Output().find(": " + std::to_string(rmc) + " fixes, simulated time 0:"), std::string::npos)
        << sim.Output();
    EXPECT_FALSE(std::filesystem::exists(track + ".part"));

    // Unpaced (factor 0) it plays to its end at once; every line printed has a position.
    ChildProcess monitor;
    ASSERT_TRUE(monitor.Start(GPSMONITOR_PATH, {"--playback", track, "0"}));
    EXPECT_EQ(monitor.WaitForExit(kGenerousMs), 0) << monitor.Output();
    EXPECT_NE(monitor.Output().find("playback ended"), std::string::npos) << monitor.Output();
    EXPECT_NE(monitor.Output().find("  43.7"), std::string::npos) << monitor.Output();
}

// The guidance tick over the same drive, fed to the store as SDK NMEA on the tool's own clock: ten
// ticks a fix, every fix matched to a road, and the same lines on every run.
TEST_F(GpsSimTest, TheGuidanceTickFollowsADriveAcrossMonaco) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        ChildProcess drive;
        ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277"}));
        ASSERT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
        if (run == 0) {
            first = drive.Output();
            continue;
        }
        EXPECT_EQ(WithoutClocks(drive.Output()), WithoutClocks(first));
    }
    unsigned ticks = 0, fixes = 0, matched = 0, onRoute = 0;
    const size_t at = first.find("drive: ");
    ASSERT_NE(at, std::string::npos) << first;
    ASSERT_EQ(std::sscanf(first.c_str() + at,
                          "drive: %u ticks, %u fixes, %u%% matched, %u%% on the driven route", &ticks, &fixes,
                          &matched, &onRoute),
              4)
        << first;
    EXPECT_GT(fixes, 60u);
    EXPECT_EQ(ticks, fixes * 10 + 20) << "ten a fix and the quiet end";
    EXPECT_GE(matched, 95u);
    EXPECT_GE(onRoute, 90u);
    EXPECT_EQ(first.find(" - "), std::string::npos) << "no fix left unmatched";
}

// What the drive said, each sentence with the maneuver the navigator was at when it was said (the
// tick's line follows what was said in the tick).
struct Spoken {
    int maneuver;
    int kind;
    std::string sentence;
};

struct DriveLog {
    std::vector<Spoken> said;
    std::vector<int> maneuvers;      // in the order the drive reached them
    std::vector<std::string> events; // REROUTE, WAYPOINT and ARRIVAL lines, and SAY after a re-route
    std::string summary;
    // The instruction the screen showed first while the navigator was at each maneuver.
    std::map<int, std::string> shown;
    // Where in `maneuvers` the approach prompt (PROMPT 12) was played; -1 when it never was.
    int approachAt = -1;
};

DriveLog ReadDrive(const std::string& output) {
    DriveLog log;
    bool approachPending = false;
    std::istringstream lines(output);
    std::string line;
    std::vector<Spoken> pending;
    const std::regex tick(" m([0-9]+)/[0-9]+ ");
    const std::regex say("^SAY ([0-9]+) [0-9]+ \"(.*)\"$");
    const std::regex instruction("^  \"([^\"]*)\" ");
    int at = -1;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (at >= 0 && std::regex_search(line, m, instruction)) {
            log.shown.emplace(at, m[1].str());
            at = -1;
        } else if (std::regex_match(line, m, say)) {
            pending.push_back({-1, std::stoi(m[1]), m[2]});
            log.events.push_back("SAY");
        } else if (line == "PROMPT 12") {
            approachPending = true;
        } else if (line.rfind("REROUTE", 0) == 0 || line.rfind("WAYPOINT", 0) == 0 ||
                   line.rfind("ARRIVAL", 0) == 0) {
            log.events.push_back(line);
        } else if (line.rfind("drive: ", 0) == 0) {
            log.summary = line;
        } else if (std::isdigit(static_cast<unsigned char>(line[0])) && std::regex_search(line, m, tick)) {
            const int maneuver = std::stoi(m[1]);
            at = maneuver;
            if (log.maneuvers.empty() || log.maneuvers.back() != maneuver) log.maneuvers.push_back(maneuver);
            if (approachPending) log.approachAt = int(log.maneuvers.size()) - 1;
            approachPending = false;
            for (Spoken& p : pending) {
                p.maneuver = maneuver;
                log.said.push_back(p);
            }
            pending.clear();
        }
    }
    return log;
}

// Through Monaco-Ville and Monte Carlo with the printing players: every maneuver ahead is announced
// before the drive reaches it, alone, joined to the one before ("Then") or, inside the stop's
// approach, by the approach prompt; no cut-off speaks twice for one maneuver, and the arrival is
// announced once.
TEST_F(GpsSimTest, TheDriveAnnouncesEveryManeuverBeforeItIsReached) {
    ChildProcess drive;
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277"}));
    ASSERT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
    const DriveLog log = ReadDrive(drive.Output());
    ASSERT_GT(log.maneuvers.size(), 5u) << drive.Output();
    for (size_t i = 0; i + 1 < log.maneuvers.size(); ++i) {
        const int at = log.maneuvers[i];
        // Inside the stop's approach the approach prompt speaks for the last maneuvers before it: they
        // are met within the approach's range, where turn instructions give way to it.
        bool announced = log.approachAt >= 0 && int(i) + 1 >= log.approachAt;
        // A maneuver whose instruction is the sentence just said for the one before it is not said
        // again.
        const auto shown = log.shown.find(at);
        for (const Spoken& s : log.said)
            announced = announced || s.maneuver == at ||
                        (i > 0 && s.maneuver == log.maneuvers[i - 1] &&
                         (s.sentence.find(". Then ") != std::string::npos ||
                          (shown != log.shown.end() && !shown->second.empty() &&
                           s.sentence.find(shown->second) != std::string::npos)));
        EXPECT_TRUE(announced) << "nothing said on the way from maneuver " << at;
    }
    for (size_t i = 0; i < log.said.size(); ++i)
        for (size_t j = i + 1; j < log.said.size(); ++j)
            EXPECT_FALSE(log.said[i].maneuver == log.said[j].maneuver &&
                         log.said[i].kind == log.said[j].kind && log.said[i].sentence == log.said[j].sentence)
                << "said twice: " << log.said[i].sentence;
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(),
                         std::string("ARRIVAL \"Approaching Place du Casino\"")),
              1)
        << drive.Output();
    unsigned spoken = 0;
    const size_t at = log.summary.find(" spoken");
    ASSERT_NE(at, std::string::npos) << log.summary;
    const size_t from = log.summary.rfind(", ", at);
    spoken = unsigned(std::stoul(log.summary.substr(from + 2, at - from - 2)));
    EXPECT_EQ(spoken, log.said.size());
    EXPECT_NE(log.summary.find(", arrived"), std::string::npos) << log.summary;
}

// Leaving the route: after each re-route something is said of the new route before the drive ends;
// a hidden waypoint is taken off before the arrival, which comes once.
TEST_F(GpsSimTest, AfterAReRouteAndAWaypointTheDriveGoesOnSpeaking) {
    ChildProcess drive;
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "--via",
                                         "43.7380,7.4240", "--waypoint", "43.7339,7.4216"}));
    ASSERT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
    const DriveLog log = ReadDrive(drive.Output());
    bool rerouted = false;
    for (size_t i = 0; i < log.events.size(); ++i) {
        if (log.events[i].rfind("REROUTE", 0) != 0) continue;
        rerouted = true;
        bool saidAfter = false;
        for (size_t j = i + 1; j < log.events.size(); ++j)
            saidAfter = saidAfter || log.events[j] == "SAY";
        EXPECT_TRUE(saidAfter) << log.events[i];
    }
    EXPECT_TRUE(rerouted) << drive.Output();
    size_t waypoint = log.events.size(), arrival = log.events.size(), arrivals = 0;
    for (size_t i = 0; i < log.events.size(); ++i) {
        if (log.events[i].rfind("WAYPOINT ", 0) == 0 && waypoint == log.events.size()) waypoint = i;
        if (log.events[i].rfind("ARRIVAL ", 0) == 0) {
            arrival = i;
            ++arrivals;
        }
    }
    EXPECT_LT(waypoint, arrival) << drive.Output();
    EXPECT_EQ(arrivals, 1u);
    EXPECT_NE(log.summary.find(", 1 waypoints taken off, arrived"), std::string::npos) << log.summary;
}

// The guidance map drawn after every tick that moved it, from Fontvieille to halfway up to
// Monaco-Ville: at every frame the chevron stands where guidance meant the vehicle to stand, the map
// turns with the course while the vehicle moves, and the frames change along the drive. Each frame is
// drawn and written at the sanitizers' pace: the whole climb (2650 frames) took minutes on a busy
// two-core machine.
TEST_F(GpsSimTest, TheGuidanceMapFollowsTheVehicleFrameByFrame) {
    testsupport::TempDir own;
    const std::string folder = own.File("frames");
    ChildProcess drive;
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {s_dir->File("monaco"), "43.7276,7.4155", "43.7318,7.4224",
                                         "--frames", folder, "--size", "160x100"}));
    ASSERT_EQ(drive.WaitForExit(kGenerousMs), 0) << drive.Output();
    std::istringstream lines(drive.Output());
    std::string line;
    int frames = 0, placed = 0, moving = 0, turnedWithCourse = 0;
    double heading = 0;
    std::vector<std::string> centres;
    while (std::getline(lines, line)) {
        int n = 0, level = 0;
        char centre[64] = {};
        if (std::sscanf(line.c_str(), "FRAME %d centre %63s heading %lf level %d", &n, centre, &heading, &level) == 4) {
            EXPECT_EQ(n, frames + 1) << line;
            frames = n;
            if (centres.empty() || centres.back() != centre) centres.push_back(centre);
            continue;
        }
        int vx = 0, vy = 0, ax = 0, ay = 0;
        double course = 0, speed = 0;
        if (std::sscanf(line.c_str(), "  vehicle %d,%d anchor %d,%d course %lf speed %lf", &vx, &vy, &ax, &ay, &course,
                        &speed) != 6)
            continue;
        ++placed;
        EXPECT_LE(std::abs(vx - ax), 2) << "frame " << frames << ": " << line;
        EXPECT_LE(std::abs(vy - ay), 2) << "frame " << frames << ": " << line;
        if (speed <= 5.0) continue;
        ++moving;
        double off = std::fabs(std::fmod(heading - course + 540.0, 360.0) - 180.0);
        if (off <= 30.0) ++turnedWithCourse;
    }
    ASSERT_GT(frames, 100) << drive.Output();
    EXPECT_EQ(placed, frames) << "every frame shows the vehicle";
    EXPECT_NE(drive.Output().find(", " + std::to_string(frames) + " frames\n"), std::string::npos) << drive.Output();
    ASSERT_GT(moving, frames / 2);
    // The map turns with the road it is matched to: where the match takes the link ahead at a junction
    // before the receiver's course has swung round, a frame or two of each turn faces the road.
    EXPECT_GE(turnedWithCourse * 20, moving * 17) << "the map faces the way the vehicle drives";
    EXPECT_GT(centres.size(), size_t(frames / 4)) << "the map moves with the vehicle";
    char first[32], last[32];
    std::snprintf(first, sizeof first, "/frame-%04d.png", 1);
    std::snprintf(last, sizeof last, "/frame-%04d.png", frames);
    const std::string a = Read(folder + first), b = Read(folder + last);
    EXPECT_EQ(a.compare(1, 3, "PNG"), 0);
    EXPECT_NE(a, b);
    std::snprintf(last, sizeof last, "/frame-%04d.png", frames + 1);
    EXPECT_FALSE(std::filesystem::exists(folder + last));
}

TEST_F(GpsSimTest, TheFramesOptionsRefuseWhatTheyCannotUse) {
    const std::string monaco = s_dir->File("monaco");
    const std::vector<std::vector<std::string>> refused = {
        {monaco, "43.7276,7.4155", "43.7303,7.4233", "--frames"},
        {monaco, "43.7276,7.4155", "43.7303,7.4233", "--frames", "f", "--size", "0x100"},
        {monaco, "43.7276,7.4155", "43.7303,7.4233", "--frames", "f", "--size", "100"},
        {monaco, "43.7276,7.4155", "43.7303,7.4233", "--frames", "f", "--view", "3"},
    };
    for (const auto& arguments : refused) {
        ChildProcess drive;
        ASSERT_TRUE(drive.Start(DRIVE_PATH, arguments));
        EXPECT_EQ(drive.WaitForExit(kGenerousMs), 2) << drive.Output();
        EXPECT_NE(drive.Output().find("usage"), std::string::npos) << drive.Output();
    }
    // A folder that cannot be made: the drive does not start.
    testsupport::TempDir own;
    std::ofstream(own.File("file")) << "x";
    ChildProcess drive;
    ASSERT_TRUE(drive.Start(DRIVE_PATH, {monaco, "43.7276,7.4155", "43.7303,7.4233", "--frames", own.File("file/sub")}));
    EXPECT_EQ(drive.WaitForExit(kGenerousMs), 1) << drive.Output();
    EXPECT_NE(drive.Output().find("cannot make the frame folder"), std::string::npos) << drive.Output();
    EXPECT_EQ(drive.Output().find("drive: "), drive.Output().find("drive: cannot")) << "no drive summary";
}

TEST_F(GpsSimTest, StopsThatAreNoStopsAndMissingFilesAreErrors) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{s_dir->File("monaco"), "nan,7.4155", "43.7393,7.4277"}, 2, "is not a stop"},
        {{s_dir->File("monaco"), "43.7276,7.4155"}, 2, "usage"},
        {{s_dir->File("absent"), "43.7276,7.4155", "43.7393,7.4277"}, 1, "no data set folder"},
        {{s_dir->File("monaco"), "43.7276,7.4155", "43.7393,7.4277", "-o",
          s_dir->File("no/such/folder/t.gps")},
         1,
         "cannot write"},
    };
    for (const Case& c : cases) {
        ChildProcess sim;
        ASSERT_TRUE(sim.Start(GPSSIM_PATH, c.arguments));
        EXPECT_EQ(sim.WaitForExit(kGenerousMs), c.status) << sim.Output();
        EXPECT_NE(sim.Output().find(c.says), std::string::npos) << sim.Output();
    }
    ChildProcess monitor;
    ASSERT_TRUE(monitor.Start(GPSMONITOR_PATH, {"--playback", s_dir->File("absent.gps")}));
    EXPECT_EQ(monitor.WaitForExit(kGenerousMs), 1) << monitor.Output();
    EXPECT_NE(monitor.Output().find("cannot open"), std::string::npos) << monitor.Output();
}

// --speak sounds through the text-to-speech voice into the WAV file the environment names. The voice
// and the texts come from the content installed beside the data folder: without it the drive says
// that nothing could be heard instead of driving in silence.
TEST_F(GpsSimTest, ASpokenDriveWritesItsSentencesIntoTheWavFile) {
    testsupport::TempDir own;
    std::filesystem::copy(s_dir->File("monaco"), own.File("monaco"), std::filesystem::copy_options::recursive);
    std::string region;
    for (const auto& entry : std::filesystem::directory_iterator(own.File("monaco")))
        if (std::filesystem::is_directory(entry.path() / "data")) region = entry.path().string();
    ASSERT_FALSE(region.empty());
    const std::string wav = own.File("drive.wav");
    setenv(platform::audio::kAudioWavVariable, wav.c_str(), 1);
    // Fontvieille up to Monaco-Ville.
    const std::vector<std::string> arguments = {own.File("monaco"), "43.7276,7.4155", "43.7303,7.4233",
                                                "--speak"};
    ChildProcess silent;
    ASSERT_TRUE(silent.Start(DRIVE_PATH, arguments));
    EXPECT_EQ(silent.WaitForExit(kGenerousMs), 1) << silent.Output();
    EXPECT_NE(silent.Output().find("no voice to speak with"), std::string::npos) << silent.Output();
    EXPECT_FALSE(std::filesystem::exists(wav));

    ChildProcess install;
    ASSERT_TRUE(install.Start(CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", region}));
    ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
    ChildProcess drive;
    ASSERT_TRUE(drive.Start(DRIVE_PATH, arguments));
    const int status = drive.WaitForExit(kGenerousMs);
    unsetenv(platform::audio::kAudioWavVariable);
    ASSERT_EQ(status, 0) << drive.Output();
    const DriveLog log = ReadDrive(drive.Output());
    ASSERT_FALSE(log.said.empty()) << drive.Output();

    const std::string bytes = Read(wav);
    platform::audio::WaveData data;
    ASSERT_EQ(platform::audio::ParseWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &data),
              platform::audio::kWaveOk);
    const size_t count = data.bytes / sizeof(int16_t);
    int peak = 0;
    for (size_t i = 0; i < count; ++i) {
        int16_t sample;
        std::memcpy(&sample, data.samples + i * sizeof sample, sizeof sample);
        peak = std::max(peak, std::abs(int(sample)));
    }
    EXPECT_GT(peak, 1000) << "silence";
    // Every sentence is in the file, not only the last: about a second of speech or more for each.
    EXPECT_GT(count, log.said.size() * data.format.samplesPerSec * data.format.channels);
}

} // namespace
