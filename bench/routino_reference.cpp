/*
 * Builds a routing database from an OSM extract in a child process, then snaps points and
 * calculates routes on it through the library in this process. The constructor does all the setup
 * in a fixed order: temporary folder, database, profiles, translation, validation. Each failing
 * step leaves a text in m_error and returns, and since m_profile is set last, Ready() stays false.
 * Later calls share the loaded database and pick one of two profiles by the kind of route. The
 * destructor releases the library's data and removes the folder.
 */
#include "routino_reference.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

extern "C" {
#include <routino.h>
}

extern char** environ;

#ifndef TROVELA_ROUTINO_DATA
// Must be a string literal when defined by the build: the error texts below join it to their own
// literals.
#define TROVELA_ROUTINO_DATA "/usr/share/routino"
#endif

namespace bench {

namespace {

// Given both to planetsplitter and to the load, which must agree for the database to be found.
constexpr const char* kPrefix = "extract";
constexpr const char* kLanguage = "en";
// Must differ from every shipped profile's name, since the copy is looked up by it in the same
// list.
constexpr const char* kEqualProfile = "trovela-equal-roads";
constexpr double kMetresPerKilometre = 1000.0;
constexpr double kSecondsPerMinute = 60.0;

std::string DataFile(const char* name) {
    return std::string(TROVELA_ROUTINO_DATA) + "/" + name;
}

// The header holds the library's handles as void*, so its includers need no routino.h; these casts
// restore the types.
Routino_Database* Database(void* p) {
    return static_cast<Routino_Database*>(p);
}
Routino_Profile* Profile(void* p) {
    return static_cast<Routino_Profile*>(p);
}

} // namespace

RoutinoReference::RoutinoReference(const std::string& extract, const std::string& profile) {
    if (Routino_CheckAPIVersion() != ROUTINO_ERROR_NONE) {
        m_error = "libroutino's API version differs from its header's";
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "routino-XXXXXX").string();
    // mkdtemp writes the real name into pattern. m_folder is set only after it succeeds, so the
    // destructor never removes a folder that was not made here.
    if (!mkdtemp(pattern.data())) {
        m_error = "no temporary folder";
        return;
    }
    m_folder = pattern;
    if (!Split(extract)) return;

    m_database = Routino_LoadDatabase(m_folder.c_str(), kPrefix);
    if (!m_database) {
        m_error = "the database did not load (" + std::to_string(Routino_errno) + ")";
        return;
    }
    std::string profiles;
    if (!WriteProfiles(profile, &profiles)) {
        m_error = "the car profile could not be copied from " TROVELA_ROUTINO_DATA "/profiles.xml";
        return;
    }
    if (Routino_ParseXMLProfiles(profiles.c_str()) != 0 ||
        Routino_ParseXMLTranslations(DataFile("translations.xml").c_str()) != 0) {
        m_error = "profiles or translations did not load from " TROVELA_ROUTINO_DATA;
        return;
    }
    m_translation = Routino_GetTranslation(kLanguage);
    Routino_Profile* p = Routino_GetProfile(profile.c_str());
    // Validation takes the loaded database as well as the profile, so it has to follow both the
    // load and the parse.
    if (!p || !m_translation || Routino_ValidateProfile(Database(m_database), p) != ROUTINO_ERROR_NONE) {
        m_error = "profile \"" + profile + "\" does not work with the database (" +
                  std::to_string(Routino_errno) + ")";
        return;
    }
    Routino_Profile* e = Routino_GetProfile(kEqualProfile);
    if (!e || Routino_ValidateProfile(Database(m_database), e) != ROUTINO_ERROR_NONE) {
        m_error = "the profile of equal road preferences does not work with the database (" +
                  std::to_string(Routino_errno) + ")";
        return;
    }
    // Assigned only after both profiles passed, so a Ready() object can route either kind.
    m_equalProfile = e;
    m_profile = p;
}

// The shortest type gets a profile of equal road preferences: the shipped car profile weights each kind
// of road (residential 50 %, service 40 %), and Routino's shortest route is the least length over
// preference, not the least length. The copy keeps the roads the car may not use closed and makes the
// way properties neutral; it is written, beside the shipped profiles, into the database's folder.
bool RoutinoReference::WriteProfiles(const std::string& profile, std::string* path) {
    std::ifstream in(DataFile("profiles.xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    const size_t begin = all.find("<profile name=\"" + profile + "\"");
    // A missing profile makes end npos too, so the one test below covers both a missing start and
    // a missing close.
    const size_t end = begin == std::string::npos ? begin : all.find("</profile>", begin);
    if (end == std::string::npos) return false;
    std::string equal = all.substr(begin, end + std::strlen("</profile>") - begin);
    // Replaces the opening text through the closing quote of the name: for "motorcar", 15 + 8 + 1
    // = 24 characters. Other attributes of the element stay.
    equal.replace(0, std::strlen("<profile name=\"") + profile.size() + 1,
                  std::string("<profile name=\"") + kEqualProfile + "\"");
    // Changes values only between a section's opening and closing tags, so the same attribute
    // elsewhere in the profile is untouched; false when the section is missing.
    const auto rewrite = [&equal](const char* section, const std::regex& value, const char* to) {
        const size_t from = equal.find(std::string("<") + section + ">");
        const size_t upto = equal.find(std::string("</") + section + ">");
        if (from == std::string::npos || upto == std::string::npos) return false;
        equal = equal.substr(0, from) + std::regex_replace(equal.substr(from, upto - from), value, to) +
                equal.substr(upto);
        return true;
    };
    // The first pattern needs a leading digit from 1 to 9: percent="40" becomes 100, while
    // percent="0" does not match and the road stays closed. In the properties 0 is replaced as
    // well.
    if (!rewrite("preferences", std::regex("percent=\"[1-9][0-9]*\""), "percent=\"100\"") ||
        !rewrite("properties", std::regex("percent=\"[0-9]+\""), "percent=\"50\""))
        return false;
    // The copy goes right after the original's closing tag, as its sibling. The offset end is
    // still valid because all has not been changed before this.
    all.insert(end + std::strlen("</profile>"), "\n" + equal);
    *path = m_folder + "/profiles.xml";
    std::ofstream out(*path);
    out << all;
    return bool(out);
}

// Runs after a failed setup too, hence the tests for a null database and an empty folder name.
RoutinoReference::~RoutinoReference() {
    if (m_database) Routino_UnloadDatabase(Database(m_database));
    Routino_FreeXMLProfiles();
    Routino_FreeXMLTranslations();
    if (!m_folder.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool RoutinoReference::Split(const std::string& extract) {
    const std::string dir = "--dir=" + m_folder;
    const std::string prefix = std::string("--prefix=") + kPrefix;
    const std::string tagging = "--tagging=" + DataFile("tagging.xml");
    const std::string log = m_folder + "/planetsplitter.log";
    // argv only points into the named strings above, which must therefore live until the spawn.
    char* argv[] = {const_cast<char*>("planetsplitter"), const_cast<char*>(dir.c_str()),
                    const_cast<char*>(prefix.c_str()),   const_cast<char*>(tagging.c_str()),
                    const_cast<char*>(extract.c_str()),  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Must come after the open: file actions run in order, and stderr is to share the log that
    // stdout has just become.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "planetsplitter", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number rather than setting errno; zero means started.
    if (spawned != 0) {
        m_error = "planetsplitter could not be started (is the routino package installed?)";
        return false;
    }
    int status = 0;
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a child
    // ended by a signal counts as failed.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m_error = "planetsplitter failed on " + extract + " (see " + log + ")";
        return false;
    }
    return true;
}

// Snaps with the car profile, whichever kind of route the point later serves.
void* RoutinoReference::Snap(double lat, double lon) {
    if (!Ready()) return nullptr;
    return Routino_FindWaypoint(Database(m_database), Profile(m_profile), lat, lon);
}

void RoutinoReference::FreeWaypoint(void* waypoint) {
    // A waypoint is a plain allocation of the library's, which offers no function of its own to free it.
    std::free(waypoint);
}

// The waypoints stay the caller's, so one pair can be routed repeatedly. A null point, as from a
// failed snap, gives an error route without calling the library.
RoutinoReference::Route RoutinoReference::Calculate(void* from, void* to, Kind kind) {
    Route route;
    if (!Ready() || !from || !to) {
        route.error = ROUTINO_ERROR_NO_NEARBY_HIGHWAY;
        return route;
    }
    Routino_Waypoint* points[2] = {static_cast<Routino_Waypoint*>(from), static_cast<Routino_Waypoint*>(to)};
    // The list of every point: the packaged library (3.3.3) crashes making the list of junctions only.
    const int options = (kind == Kind::kShortest ? ROUTINO_ROUTE_SHORTEST : ROUTINO_ROUTE_QUICKEST) |
                        ROUTINO_ROUTE_LIST_TEXT_ALL;
    Routino_Output* output =
        Routino_CalculateRoute(Database(m_database), Profile(kind == Kind::kShortest ? m_equalProfile : m_profile),
                               static_cast<Routino_Translation*>(m_translation), points, 2, options, nullptr);
    if (!output) {
        route.error = Routino_errno;
        return route;
    }
    // The route is a linked list, and the totals are read from its last entry: a dist of 1.5 gives
    // 1500 metres, a time of 2.5 gives 150 seconds.
    const Routino_Output* last = output;
    while (last->next)
        last = last->next;
    route.found = true;
    route.metres = double(last->dist) * kMetresPerKilometre;
    // The header calls the time seconds; the library fills it with minutes, as its text output shows.
    route.seconds = double(last->time) * kSecondsPerMinute;
    // Frees the list that last points into, so the totals are copied out first.
    Routino_DeleteRoute(output);
    return route;
}

// Null snaps need no test here: the other overload answers them with an error, and free accepts
// null.
RoutinoReference::Route RoutinoReference::Calculate(const GeoPair& pair, Kind kind) {
    void* from = Snap(pair.lat1, pair.lon1);
    void* to = Snap(pair.lat2, pair.lon2);
    Route route = Calculate(from, to, kind);
    FreeWaypoint(from);
    FreeWaypoint(to);
    return route;
}

} // namespace bench
