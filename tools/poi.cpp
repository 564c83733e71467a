// Searches the places of interest of an installed data set the way the program's POI screens do.
//
// Usage: poi <data set folder> --near <lat,lon> [--radius <miles>] [--category <key>]... [--name <text>]
//            [--prefix] [--widen] [--limit <n>]
//   scans the POI sets of the data set's "places" folder, searches around the point (5 miles unless
//   told; with --widen from there outwards 5 miles a pass until the limit is reached), for the
//   categories of the keys (with their sub-categories; none: every category), for names holding the
//   text (with --prefix: beginning with it), at most the limit (default 10) nearest first, and prints
//   "<i> <miles> mi | <name> | <category key> | <address> | <lat>,<lon>" for each, then
//   "passes <p> results <n> <ms> ms".
//
// Usage: poi <data set folder> --session [--from <lat,lon> [--course <deg>]] [--near <lat,lon>]
//            [--category <key or id>] [--name <text>] [--over-the-air --settings <folder> [--more]]
//   the POI screens' search state: --from feeds one RMC sentence (10 knots, so that its course counts)
//   to the GPS store, then a search near that position (or, with --near, around that point), waits for
//   its end and prints "<i> <miles> mi <bearing> deg | <name> | <category key> | <lat>,<lon>", then
//   "stop <Name> | <Address> | <City> | <Zip>" of the destination result 1 becomes. With --over-the-air
//   the same search over the over-the-air set follows, its places printed with " | ota" at the end:
//   the messenger logs in to the live server the settings folder names (one "liveclient --settings
//   <folder> login" prepared: ConnectionInfo0 and the enciphered account), and --more asks the next
//   page of it ("more" before its places).
// Usage: poi <data set folder> --categories [<id>]
//   the category list of the POI screens (the sub-categories of the id): "category <id> <name> <count>".
// Usage: poi <data set folder> --landmarks
//   lists the landmarks of the landmark sets: "landmark <i> <lat>,<lon> | cell <grid id> | <F> triangles |
//   <w>x<h> image" (the triangles its model's header counts, the size its image's header gives).
// Usage: poi <data set folder> --import <file> --into <set> [--category <key>]
//   reads the user's file of places (.csv, .tsv, .ecs, .ov2, .qor) and makes its places the POIs of the
//   set of that name in the data set's places folder (made there when missing, its POIs replaced
//   otherwise), under a new category of the key (the set's name unless given) below the root, and
//   prints "read <r> POIs; imported <n> into <set> (category <id> <key>)". The searches above then find
//   them by that key.
// Usage: poi <data set folder> --add <set> <name> <lat,lon> --category <key>
//   puts one place into the set in place and prints "added at <i> in <set>" (i its POI index).
// Usage: poi <data set folder> --delete <set> <i>
//   removes POI i of the set and prints "deleted <i>".
// Usage: poi <data set folder> --regrid
//   fits the sets made for other map data (the scan leaves them waiting) to the installed cells and
//   prints "regrid <set>: <kept> kept, <dropped> dropped, state <s>" for each.
// The data set folder is the importer's output folder or its data folder. Nothing is written but the
// imported, edited or regridded set.
// Exit status 0 on success (also when nothing is found), 1 when the data set or its POI sets cannot be
// read, 2 on bad usage.
#include <chrono>
#include <functional>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "gpsdata/GPSData.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/LandmarkPOISet.h"
#include "poi/MainPOISet.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "qorsdk/MsgStartUp.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr double kMicroDegrees = 1e6;
constexpr uint32_t kMaxLimit = 100000;

struct Arguments {
    std::string folder;
    double lat = 0, lon = 0;
    bool near = false;
    double radius = 5.0;
    std::vector<std::string> categories;
    std::string name;
    bool prefix = false;
    bool widen = false;
    int32_t limit = 10;
    // The search state of the POI screens.
    bool session = false;
    bool from = false;
    double fromLat = 0, fromLon = 0, course = 0;
    std::string category;
    bool overTheAir = false;
    std::string settings;
    bool more = false;
    bool landmarks = false;
    bool categories_ = false;
    int32_t parentCategory = -1;
    // Importing the user's own places.
    std::string importFile;
    std::string into;
    // Editing one set in place.
    std::string editSet;
    std::string addName;
    bool add = false;
    int32_t deleteIndex = -1;
    bool regrid = false;
};

int Usage() {
    std::fprintf(
        stderr,
        "usage: poi <data set folder> --near <lat,lon> [--radius <miles>] [--category <key>]... "
        "[--name <text>] [--prefix] [--widen] [--limit <n>]\n"
        "       poi <data set folder> --session [--from <lat,lon> [--course <deg>]] [--near <lat,lon>]\n"
        "           [--category <key or id>] [--name <text>] [--over-the-air --settings <folder> [--more]]\n"
        "       poi <data set folder> --landmarks\n"
        "       poi <data set folder> --categories [<id>]\n"
        "       poi <data set folder> --import <file> --into <set> [--category <key>]\n"
        "       poi <data set folder> --add <set> <name> <lat,lon> --category <key>\n"
        "       poi <data set folder> --delete <set> <i>\n"
        "       poi <data set folder> --regrid\n");
    return kUsage;
}

bool Parse(int argc, char** argv, Arguments* args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--near" && hasValue) {
            if (!ToolParseStop(argv[++i], &args->lat, &args->lon)) return false;
            args->near = true;
        } else if (a == "--radius" && hasValue) {
            char* end = nullptr;
            args->radius = std::strtod(argv[++i], &end);
            if (*end != 0 || !std::isfinite(args->radius) || args->radius <= 0 || args->radius > 1000) return false;
        } else if (a == "--session") {
            args->session = true;
        } else if (a == "--from" && hasValue) {
            if (!ToolParseStop(argv[++i], &args->fromLat, &args->fromLon)) return false;
            args->from = true;
        } else if (a == "--course" && hasValue) {
            char* end = nullptr;
            args->course = std::strtod(argv[++i], &end);
            if (*end != 0 || !std::isfinite(args->course)) return false;
        } else if (a == "--over-the-air") {
            args->overTheAir = true;
        } else if (a == "--settings" && hasValue) {
            args->settings = argv[++i];
        } else if (a == "--more") {
            args->more = true;
        } else if (a == "--landmarks") {
            args->landmarks = true;
        } else if (a == "--categories") {
            args->categories_ = true;
            if (hasValue && argv[i + 1][0] != '-') args->parentCategory = std::atoi(argv[++i]);
        } else if (a == "--category" && hasValue) {
            args->categories.push_back(argv[++i]);
            args->category = args->categories.back();
        } else if (a == "--import" && hasValue) {
            args->importFile = argv[++i];
        } else if (a == "--into" && hasValue) {
            args->into = argv[++i];
        } else if (a == "--add" && i + 3 < argc) {
            args->editSet = argv[++i];
            args->addName = argv[++i];
            if (!ToolParseStop(argv[++i], &args->lat, &args->lon)) return false;
            args->add = true;
        } else if (a == "--delete" && i + 2 < argc) {
            args->editSet = argv[++i];
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || n < 0 || n > INT32_MAX) return false;
            args->deleteIndex = int32_t(n);
        } else if (a == "--regrid") {
            args->regrid = true;
        } else if (a == "--name" && hasValue) {
            args->name = argv[++i];
        } else if (a == "--prefix") {
            args->prefix = true;
        } else if (a == "--widen") {
            args->widen = true;
        } else if (a == "--limit" && hasValue) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (*end != 0 || n == 0 || n > kMaxLimit) return false;
            args->limit = int32_t(n);
        } else if (!a.empty() && a[0] != '-' && args->folder.empty()) {
            args->folder = a;
        } else {
            return false;
        }
    }
    const int edits = int(args->add) + int(args->deleteIndex >= 0) + int(args->regrid);
    if (edits)
        return edits == 1 && !args->folder.empty() && !args->near && !args->session && !args->categories_ &&
               args->importFile.empty() &&
               (args->add ? args->categories.size() == 1 : args->categories.empty());
    if (!args->importFile.empty() || !args->into.empty())
        return !args->folder.empty() && !args->importFile.empty() && !args->into.empty() && !args->near &&
               !args->session && !args->categories_ && args->categories.size() <= 1;
    // The online search needs the live server's connection; the next page needs the online search.
    if (args->overTheAir != !args->settings.empty() || (args->more && !args->overTheAir)) return false;
    return !args->folder.empty() && (args->near || args->session || args->categories_ || args->landmarks);
}

CWideString Wide(const std::string& text) {
    CWideString w;
    w.AssignNarrow(text.c_str(), int32_t(text.size()));
    return w;
}

CWideString Wide16(const char16_t* text) {
    CWideString w;
    w.Assign(text);
    return w;
}

std::string Narrow(const CWideString& text) {
    const char* n = text.GetNarrowText();
    return n ? n : "";
}

// The category of the key in the manager's tree; 0 when none.
uint16_t CategoryOfKey(POISetManager& manager, const std::string& key) {
    CDynArray<uint16_t> ids(64);
    POICategory::CollectIds(manager.GetCategoryTree(0), ids);
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        POICategoryRef category;
        if (manager.GetCategory(ids[i], category) && Narrow(category->GetKey()) == key) return ids[i];
    }
    return 0;
}

// One NMEA sentence: "$", the body, its checksum.
std::string Nmea(const char* body) {
    uint8_t sum = 0;
    for (const char* p = body; *p; ++p)
        sum ^= uint8_t(*p);
    char sentence[200];
    std::snprintf(sentence, sizeof sentence, "$%s*%02X\r\n", body, unsigned(sum));
    return sentence;
}

// "$GPRMC" at the point with the course, 10 knots.
std::string RmcSentence(double lat, double lon, double course) {
    auto part = [](double degrees, int width) {
        const double a = std::fabs(degrees);
        const int whole = int(a);
        char text[32];
        std::snprintf(text, sizeof text, "%0*d%07.4f", width, whole, (a - whole) * 60.0);
        return std::string(text);
    };
    char body[160];
    std::snprintf(body, sizeof body, "GPRMC,120000.00,A,%s,%c,%s,%c,10.0,%.1f,140910,,,A",
                  part(lat, 2).c_str(), lat < 0 ? 'S' : 'N', part(lon, 3).c_str(), lon < 0 ? 'W' : 'E',
                  course);
    return Nmea(body);
}

int GpsPosition(int32_t* lat, int32_t* lon, double* course, void*) {
    return GPSData::Instance().GetPosition(lat, lon, course);
}
int GpsLastKnown(int32_t* lon, int32_t* lat, double* course, void*) {
    return GPSData::Instance().GetLastKnownPosition(lon, lat, course);
}

std::string KeyOf(POISetManager& manager, uint16_t id) {
    POICategoryRef category;
    return manager.GetCategory(id, category) && category.Id() == id ? Narrow(category->GetKey()) : "";
}

int RunCategories(POISetManager& manager, const Arguments& args) {
    PoiSearchSessionSources sources;
    sources.manager = &manager;
    PoiSearchSession session(sources);
    POICategoryRef* list = &session.CategoryList();
    if (args.parentCategory >= 0) {
        session.category = uint16_t(args.parentCategory);
        session.RefreshSubCategoryList(0, 0, 0);
        list = &session.SubCategoryList();
    } else {
        session.RefreshCategoryList(0, 0, 0);
    }
    const uint32_t n = POICategoryRef::GetEntryCount(*list);
    for (uint32_t i = 0; i < n; ++i) {
        POICategoryRef entry;
        POICategoryRef::GetEntry(*list, entry, i);
        if (entry.IsNull()) continue;
        std::printf("category %u %s %d\n", unsigned(entry.Id()), Narrow(entry->GetName()).c_str(),
                    int(POICategory::GetCount(entry, true)));
    }
    return 0;
}

// The triangle count of a model block's header, and the width and height of a PNG's header; 0 when the
// block is too short to hold them.
uint32_t ModelTriangles(const LandmarkRecord& r) {
    const uint32_t length = r.buffers[0] ? r.header[kLandmarkDataLengthWord] : 0;
    return length >= 6 ? uint32_t(r.buffers[0][4] | r.buffers[0][5] << 8) : 0;
}

void ImageSize(const LandmarkRecord& r, uint32_t* w, uint32_t* h) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const uint8_t* b = r.buffers[1];
    *w = *h = 0;
    if (b == nullptr || r.header[kLandmarkImageLengthWord] < 24 || std::memcmp(b, kSignature, 8) != 0) return;
    *w = uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19];
    *h = uint32_t(b[20]) << 24 | uint32_t(b[21]) << 16 | uint32_t(b[22]) << 8 | b[23];
}

int RunLandmarks(POISetManager& manager) {
    int32_t listed = 0;
    for (uint32_t s = 0; s < manager.SetCount(); ++s) {
        POISet* set = manager.SetAt(s);
        if (set->GetInfo().kind != kPOISetKindLandmarks) continue;
        POIRecordList<LandmarkRecord> landmarks(64);
        set->ListLandmarks(landmarks);
        for (uint32_t i = 0; i < landmarks.Count(); ++i) {
            const LandmarkRecord& r = *landmarks.GetAt(i);
            uint32_t w = 0, h = 0;
            ImageSize(r, &w, &h);
            std::printf("landmark %d %.6f,%.6f | cell %u | %u triangles | %ux%u image\n", listed++,
                        r.y / kMicroDegrees, r.x / kMicroDegrees, uint32_t(r.gridId), ModelTriangles(r), w,
                        h);
        }
    }
    return 0;
}

// The live server's connection and account of a settings folder (its user.cfg as liveclient wrote it)
// into the run's settings: every value of ClientInfo, ConnectionInfo0 to 9 and Messenger.
bool TakeLiveSettings(const std::string& folder) {
    std::ifstream in(std::filesystem::path(folder) / "user.cfg");
    if (!in) return false;
    std::string section, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const bool wanted = section == "ClientInfo" || section == "Messenger" || section.rfind("ConnectionInfo", 0) == 0;
        const size_t equals = line.find("\"=");
        if (!wanted || line.size() < 4 || line[0] != '"' || equals == std::string::npos) continue;
        const std::string key = line.substr(1, equals - 1), value = line.substr(equals + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            Config_SetUserString(section.c_str(), key.c_str(), value.substr(1, value.size() - 2).c_str());
        else
            Config_SetUserInt(section.c_str(), key.c_str(), int32_t(std::strtol(value.c_str(), nullptr, 10)));
    }
    return true;
}

// One search of the session, its places printed (after the first `from` of them), the suffix after each.
uint32_t PrintSessionResults(POISetManager& manager, PoiSearchSession& session, uint32_t from, const char* suffix) {
    POISearchWrapper* search = session.SearchObject();
    if (search == nullptr) return 0;
    search->Wait();
    search->LockResults();
    const uint32_t n = search->GetCount();
    for (uint32_t i = from; i < n; ++i) {
        const auto* r = static_cast<const POIRecord*>(search->GetResultAt(i));
        if (r == nullptr) continue;
        std::printf("%u %.2f mi %.0f deg | %s | %s | %.6f,%.6f%s\n", i + 1, r->distance,
                    session.GetRelativeBearing(int32_t(i)), r->Name(), KeyOf(manager, r->typeCode).c_str(),
                    r->y / kMicroDegrees, r->x / kMicroDegrees, suffix);
    }
    search->UnlockResults();
    return n;
}

// The online search after the installed sets': the messenger logged in first.
int RunOverTheAir(POISetManager& manager, PoiSearchSession& session, const Arguments& args,
                  const std::function<void(bool)>& search) {
    constexpr uint32_t kLoginWaitMs = 30000;
    if (!TakeLiveSettings(args.settings)) {
        std::fprintf(stderr, "poi: no settings in %s\n", args.settings.c_str());
        return kFailed;
    }
    Initialize_Qorsdk();
    LiveModule::Instance().AddRef();
    int status = 0;
    {
        LiveLoginWaiter login;
        Msg_StartUp(nullptr, nullptr, 0, 1, 1, 0);
        int32_t account = 0, code = 0;
        if (login.WaitForLogIn(kLoginWaitMs, &account, &code) != 1) {
            std::printf("live log-in refused %d\n", int(code));
            status = kFailed;
        } else {
            search(true);
            const uint32_t shown = PrintSessionResults(manager, session, 0, " | ota");
            if (args.more && session.SearchObject()) {
                std::printf("more\n");
                session.SearchObject()->More(nullptr, false);
                PrintSessionResults(manager, session, shown, " | ota");
            }
        }
        std::fflush(stdout);
        Msg_ShutDown();
    }
    LiveModule::Instance().Release();
    return status;
}

int RunSession(POISetManager& manager, const Arguments& args, const GeoPlaceSources& places) {
    // The store is shut down here, not by the exit handlers, whose order would outlive its progress.
    struct StoreHold {
        StoreHold() { GPSData::Instance().AddRef(); }
        ~StoreHold() { GPSData::Instance().Release(); }
    } hold;
    if (args.from) {
        // The store merges a cycle's sentences into its fix when the next one (the fix quality) comes.
        const std::string rmc = RmcSentence(args.fromLat, args.fromLon, args.course);
        const std::string gsa = Nmea("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
        for (const std::string& sentence : {gsa, rmc}) {
            GPSData::Instance().FeedSentence(sentence.c_str(), int32_t(sentence.size()));
        }
    }
    PoiSearchSessionSources sources;
    sources.manager = &manager;
    sources.geo = places;
    sources.getPosition = GpsPosition;
    sources.getLastKnownPosition = GpsLastKnown;
    PoiSearchSession session(sources);
    uint16_t category = 0;
    if (!args.category.empty()) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(args.category.c_str(), &end, 10);
        category = *end == 0 ? uint16_t(id) : CategoryOfKey(manager, args.category);
        if (category == 0) {
            std::fprintf(stderr, "poi: no category \"%s\"\n", args.category.c_str());
            return kUsage;
        }
    }
    const CWideString name = Wide(args.name);
    const std::function<void(bool)> startSearch = [&](bool overTheAir) {
        if (args.near) {
            StopRecord centre;
            ResetStopRecord(&centre);
            centre.Longitude = int32_t(std::lround(args.lon * kMicroDegrees));
            centre.Latitude = int32_t(std::lround(args.lat * kMicroDegrees));
            session.Search(centre, category, name, false, kPOIMatchAnywhere, overTheAir, nullptr);
        } else {
            session.SearchNearPosition(category, name, kPOIMatchAnywhere, overTheAir, nullptr);
        }
    };
    startSearch(false);
    POISearchWrapper* search = session.SearchObject();
    if (search == nullptr) return kFailed;
    const uint32_t n = PrintSessionResults(manager, session, 0, "");
    search->LockResults();
    const POIPlainRecord* first = n > 0 ? search->GetResultAt(0) : nullptr;
    search->UnlockResults();
    if (first) {
        StopRecord stop;
        session.MakeStopFromPOI(first, &stop);
        std::printf("stop %s | %s | %s | %s\n", Narrow(Wide16(stop.Name)).c_str(),
                    Narrow(Wide16(stop.Address)).c_str(), Narrow(Wide16(stop.City)).c_str(),
                    Narrow(Wide16(stop.Zip)).c_str());
    }
    return args.overTheAir ? RunOverTheAir(manager, session, args, startSearch) : 0;
}

// The file's places as the POIs of the set in the places folder, under a new category of the key.
int RunImport(POISetManager& manager, const Arguments& args) {
    const std::string key = args.category.empty() ? args.into : args.category;
    // The readers open device paths: the file is read from a copy inside the device, kept under its own
    // name, whose extensions choose the reader.
    const std::filesystem::path source(args.importFile);
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error)) {
        std::fprintf(stderr, "poi: no file %s\n", args.importFile.c_str());
        return kFailed;
    }
    const std::filesystem::path folder = std::filesystem::path(platform::fs::DeviceRoot()) / "import";
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path copy = folder / source.filename();
    if (error ||
        !std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, error)) {
        std::fprintf(stderr, "poi: cannot read %s\n", args.importFile.c_str());
        return kFailed;
    }
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{folder};

    const CWideString name = Wide(args.into);
    int32_t setId = -1;
    for (uint32_t i = 0; i < manager.SetCount() && setId < 0; ++i)
        if (manager.SetAt(i)->GetInfo().name.Equals(name)) setId = manager.SetAt(i)->GetInfo().setId;
    if (setId < 0) setId = manager.CreateSetInFolder(name, Wide("\\places"));
    POISet* target = setId < 0 ? nullptr : manager.RemoveSet(setId);
    if (target == nullptr) {
        std::fprintf(stderr, "poi: cannot make the set \"%s\"\n", args.into.c_str());
        return kFailed;
    }
    const uint16_t category = target->CreateCategory(Wide(key), Wide(key), kPOITreeRootId, nullptr);
    POICategoryRef own, root;
    POICategory::FindById(target->Categories(), category, own, false);
    POICategoryRef::InitRoot(root);
    const int32_t userId =
        category == 0 ? -1
                      : manager.CreateUserSet(name, CWideString(),
                                              Wide("\\import\\" + copy.filename().string()), root, own);
    POISet* user = userId < 0 ? nullptr : manager.RemoveSet(userId);
    const int32_t read = user ? user->GetPOICount() : 0;
    const bool imported = user && target->ImportSet(user, nullptr);
    const int32_t count = imported ? target->GetPOICount() : 0;
    HeapDelete(user);
    manager.AddSet(&target);
    HeapDelete(target);
    if (!imported) {
        std::fprintf(stderr, "poi: read %d POIs; nothing imported into %s\n", int(read), args.into.c_str());
        return kFailed;
    }
    std::printf("read %d POIs; imported %d into %s (category %u %s)\n", int(read), int(count),
                args.into.c_str(), unsigned(category), key.c_str());
    return 0;
}

// The main set of that name among the registered ones; null when there is none.
MainPOISet* SetNamed(POISetManager& manager, const std::string& name) {
    const CWideString wanted = Wide(name);
    for (uint32_t i = 0; i < manager.SetCount(); ++i)
        if (manager.SetAt(i)->GetInfo().name.Equals(wanted))
            if (auto* set = dynamic_cast<MainPOISet*>(manager.SetAt(i))) return set;
    std::fprintf(stderr, "poi: no POI set \"%s\"\n", name.c_str());
    return nullptr;
}

int RunAdd(POISetManager& manager, const Arguments& args) {
    MainPOISet* set = SetNamed(manager, args.editSet);
    if (set == nullptr) return kFailed;
    const uint16_t category = CategoryOfKey(manager, args.category);
    if (category == 0) {
        std::fprintf(stderr, "poi: no category \"%s\"\n", args.category.c_str());
        return kUsage;
    }
    POIRecord record(-1, set->GetInfo().setId);
    record.SetName(args.addName.c_str(), -1);
    record.x = int32_t(std::lround(args.lon * kMicroDegrees));
    record.y = int32_t(std::lround(args.lat * kMicroDegrees));
    record.typeCode = category;
    const int32_t before = set->GetPOICount();
    if (set->AddPOIRecord(record) != 1 || set->GetPOICount() != before + 1 || !set->Save(false)) {
        std::fprintf(stderr, "poi: %s not added to %s\n", args.addName.c_str(), args.editSet.c_str());
        return kFailed;
    }
    std::printf("added at %d in %s\n", int(set->LastInsertIndex()), args.editSet.c_str());
    return 0;
}

int RunDelete(POISetManager& manager, const Arguments& args) {
    MainPOISet* set = SetNamed(manager, args.editSet);
    if (set == nullptr) return kFailed;
    if (set->DeletePOI(args.deleteIndex, 0) != 1 || !set->Save(false)) {
        std::fprintf(stderr, "poi: POI %d of %s not deleted\n", int(args.deleteIndex), args.editSet.c_str());
        return kFailed;
    }
    std::printf("deleted %d\n", int(args.deleteIndex));
    return 0;
}

void ReportRegrid(POISet* set, int32_t result, void*) {
    auto* main = dynamic_cast<MainPOISet*>(set);
    std::printf("regrid %s: %u kept, %u dropped, state %d\n", Narrow(set->GetInfo().name).c_str(),
                main ? unsigned(main->RegridKept()) : 0u, main ? unsigned(main->RegridDropped()) : 0u,
                int(set->State()));
    (void)result;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, &args)) return Usage();
    ToolDataSet data(ToolDataFolder(args.folder));
    if (!data.HasGrids()) {
        std::fprintf(stderr, "poi: no data set in %s\n", args.folder.c_str());
        return kFailed;
    }
    POISetManager manager;
    if (args.landmarks) {
        manager.ScanFolder(Wide("\\places"));
        return RunLandmarks(manager);
    }
    if (!args.importFile.empty()) {
        manager.ScanFolder(Wide("\\places"));
        return RunImport(manager, args);
    }
    if (args.regrid) {
        manager.ScanFolder(Wide("\\places"));
        if (manager.PendingCount() == 0) std::printf("regrid: no set waits\n");
        manager.RegridPendingSets(nullptr, &ReportRegrid, nullptr);
        return 0;
    }
    if (manager.ScanFolder(Wide("\\places")) == 0) {
        std::fprintf(stderr, "poi: no POI set in the places folder of %s\n", args.folder.c_str());
        return kFailed;
    }
    // Addresses completed from the road read the data set opened here.
    GeoPlaceSources places;
    places.registry = &data.Registry();
    for (uint32_t i = 0; i < manager.SetCount(); ++i)
        if (auto* set = dynamic_cast<MainPOISet*>(manager.SetAt(i))) set->SetPlaceSources(places);
    if (args.categories_) return RunCategories(manager, args);
    if (args.add) return RunAdd(manager, args);
    if (args.deleteIndex >= 0) return RunDelete(manager, args);
    if (args.session) {
        places.links = {&data.Indexes(), &data.Manager(), nullptr};
        return RunSession(manager, args, places);
    }
    POISearchWrapper* search = manager.CreateSearch();
    const int32_t x = int32_t(std::lround(args.lon * kMicroDegrees));
    const int32_t y = int32_t(std::lround(args.lat * kMicroDegrees));
    search->SetCircle(x, y, args.radius);
    search->SetReferencePoint(x, y);
    search->SetLimit(args.limit);
    search->SetWiden(args.widen);
    if (!args.name.empty()) search->SetQuery(Wide(args.name), args.prefix ? 2 : kPOIMatchAnywhere);
    for (const std::string& key : args.categories) {
        const uint16_t id = CategoryOfKey(manager, key);
        if (id == 0) {
            std::fprintf(stderr, "poi: no category \"%s\"\n", key.c_str());
            delete search;
            return kUsage;
        }
        search->SetCategory(id);
    }
    const auto start = std::chrono::steady_clock::now();
    search->Start(true, nullptr, true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (uint32_t i = 0; i < search->GetCount(); ++i) {
        const auto* r = static_cast<const POIRecord*>(search->GetResultAt(i));
        if (r == nullptr) continue;
        POICategoryRef category;
        const std::string key =
            manager.GetCategory(r->typeCode, category) && category.Id() == r->typeCode ? Narrow(category->GetKey()) : "";
        std::printf("%u %.2f mi | %s | %s | %s | %.6f,%.6f\n", i + 1, r->distance, r->Name(), key.c_str(),
                    r->GetField('A'), r->y / kMicroDegrees, r->x / kMicroDegrees);
    }
    std::printf("passes %d results %u %.0f ms\n", search->Passes(), search->GetCount(), ms);
    delete search;
    return 0;
}
