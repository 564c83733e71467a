// Asks the geocoder about an installed data set.
//
// Usage: geocode <data set folder> --near <lat,lon>
//   prints the place of the point (city, state, county, postcode) as the nearest-place look-up gives it,
//   then the stop the point snaps to: its address line and its link (grid id, link, position along it).
// Usage: geocode <data set folder> --place "<text>"
//   searches the place line (city, postcode, "city, state", a coordinate pair) as a geocoder context
//   does and prints each result, "<i> <City> | <State> | <Zip> | <lat>,<lon> | type <Type>", then
//   "unique <0|1> flags 0x<status and search bits>".
// Usage: geocode <data set folder> "<street and number>, <postcode> <place>[, <state>]"
//   geocodes the whole address (the text before the first comma is the street line, the rest is read
//   as a place line) and prints "confidence <n> flags 0x<hex> results <k>", with each flag set in words
//   after it ("(0x1 no postcode or city; ...)"), then what the best street match did not find
//   ("street (0x8 number not on the street; 0x800 no street of that name)") when it missed something,
//   then one line per result,
//   "<i> trust <t> <lat>,<lon> <Address> | <Zip> <City>".
// Usage: geocode <data set folder> --rank-cross "<street>, <postcode> <place>[, <state>]"
//   geocodes the address as the plain form does, with the ranking listing the streets that meet the
//   matched street ("<street> & <cross street>", one result each), and prints the results as it does.
// Usage: geocode <data set folder> --stop "<street and number>, <postcode> <place>[, <state>]"
//   geocodes a stop holding that address in place and prints "stop <0|-1> count <k> <lat>,<lon>
//   <Address> | <Zip> <City> | <Name>".
// Usage: geocode <data set folder> --streets "<place line>" "<typed text>"
//   finds the place of the line as the place search does, lists the streets of that place matching the
//   typed text as the type-ahead list shows them, one per line, and ends with 1 when the place names
//   nothing.
// Usage: geocode <data set folder> --street-detail "<place line>" "<street>" [<number>]
//   finds the place and the street as --streets does (the first listed street of that name, else the
//   first listed), builds its house-number rows for the number (none: 0) and prints one line per row,
//   "<i> flags 0x<f> side <s> <lo>-<hi> | <text> | <lat>,<lon> | <percent>"; 1 when nothing is found.
// Usage: geocode <data set folder> --numbers "<place line>" "<street>" <typed number>
//   the house-number choices of the street as its list shows them, one per line (a line feed in a
//   choice reads "\n"), each followed by its locations indented, "  <text> | <lat>,<lon>".
// Usage: geocode --grid <square> <easting> <northing>
//   converts a National Grid reference (no data set) and prints "wgs84 <lat>,<lon> osgb36 <lat>,<lon>"
//   with six decimals, or "invalid <code>" (exit 1).
// Usage: geocode <data set folder> --cross "<place line>" "<street>" [<typed text>]
//   the cross streets of the street matching the typed text as their list shows them, one per line,
//   "<text> | <lat>,<lon>".
// Usage: geocode <data set folder> --nearby "<place line>" "<typed text>"
//   the places of interest within ten miles of the place whose name holds the text or whose category's
//   name begins with it, as the street list offers them, "<name> | <category icon>".
// Usage: geocode <data set folder> --cities "<typed>" [--kind 1|2|3] [--state <s>] [--county <c>] [--short]
//            [--exact] [--state-required] [--keys]
//        geocode <data set folder> --postcodes "<typed>" [--state <s>] [--keys]
//   the city or postcode list of address entry for the text, "<i> <display text> | <key> | <lat>,<lon>";
//   with --keys the text is typed a character at a time, "> <prefix>" before the items of each.
// Usage: geocode <data set folder> --resolve "<address line>" "<city>" [--state <s>] [--county <c>]
//            [--postcode <p>]
//   the address resolved at once through the lists: "flags 0x<f>", then
//   "<Address> | <City> | <Zip> | <lat>,<lon> | link <grid>/<link>/<percent>" and the search session's
//   "answer <n>".
// Usage: geocode <data set folder> --steps "<place>" "<street>" [<number>]
//   the address wizard's steps (city, street, house number), each step's first items, then
//   "stop <Address> | <City> | <Zip> | <lat>,<lon> | <grid>/<link>/<percent>" or the candidates.
// The data set folder is the importer's output folder or its data folder (the city files lie in the
// "cities" folder beside it). Nothing is written: the settings live in memory for the run.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/StopRecord.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/MatchRanker.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/AddressSearchState.h"
#include "geocode/address/GridReference.h"
#include "geocode/address/PlaceLists.h"
#include "geocode/address/PlaceText.h"
#include "geocode/address/SearchSession.h"
#include "geocode/address/StopSnap.h"
#include "geocode/address/StreetDetail.h"
#include "geocode/address/StreetDetailSources.h"
#include "link/LinkListCache.h"
#include "poi/MainPOISet.h"
#include "poi/NearbyPOISources.h"
#include "poi/POISetManager.h"
#include "region/RegionTables.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

constexpr double kMicroDegrees = 1e6;
constexpr int kUsage = 2;
constexpr int32_t kTextBytes = 256;

enum class Mode {
    kNear,
    kPlace,
    kAddress,
    kStop,
    kRankCross,
    kStreets,
    kStreetDetail,
    kNumbers,
    kCross,
    kNearby,
    kCities,
    kPostcodes,
    kResolve,
    kSteps
};

struct Arguments {
    std::string folder;
    double lat = 0;
    double lon = 0;
    Mode mode = Mode::kNear;
    uint32_t number = 0;
    std::string text;
    std::string typed;
    // The text typed into a street detail list.
    std::string list;
    // The place lists: the job's kind, state and county texts and flags; keys: typed a character at a time.
    int32_t kind = PlaceList::kCityJobKind;
    std::string state;
    std::string county;
    bool shortList = false;
    bool exactFirst = false;
    bool stateRequired = false;
    bool keys = false;
    // --resolve: the address line and its place texts.
    std::string postcode;
};

void Usage(const char* program) {
    std::fprintf(
        stderr,
        "usage: %s --grid <square> <easting> <northing>\n"
        "       %s <data set folder> --near <lat,lon>\n"
        "       %s <data set folder> --place \"<text>\"\n"
        "       %s <data set folder> [--stop|--rank-cross] \"<street and number>, <postcode> <place>[, "
        "<state>]\"\n"
        "       %s <data set folder> --streets \"<place line>\" \"<typed text>\"\n"
        "       %s <data set folder> --street-detail \"<place line>\" \"<street>\" [<number>]\n"
        "       %s <data set folder> --numbers \"<place line>\" \"<street>\" <number>\n"
        "       %s <data set folder> --cross \"<place line>\" \"<street>\" [<text>]\n"
        "       %s <data set folder> --nearby \"<place line>\" \"<text>\"\n"
        "       %s <data set folder> --cities \"<typed>\" [--kind 1|2|3] [--state <s>] [--county <c>] "
        "[--short]\n"
        "            [--exact] [--state-required] [--keys]\n"
        "       %s <data set folder> --postcodes \"<typed>\" [--state <s>] [--keys]\n"
        "       %s <data set folder> --resolve \"<address line>\" \"<city>\" [--state <s>] [--county <c>]\n"
        "            [--postcode <p>]\n"
        "       %s <data set folder> --steps \"<place>\" \"<street>\" [<number>]\n",
        program, program, program, program, program, program, program, program, program, program, program,
        program, program);
}

// --cities and --postcodes with their options.
bool ParsePlaceList(int argc, char** argv, Arguments* args) {
    const bool cities = std::strcmp(argv[2], "--cities") == 0;
    args->mode = cities ? Mode::kCities : Mode::kPostcodes;
    args->typed = argv[3];
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = a == "--kind" || a == "--state" || a == "--county";
        if (valued && i + 1 >= argc) return false;
        if (a == "--state") {
            args->state = argv[++i];
        } else if (a == "--keys") {
            args->keys = true;
        } else if (!cities) {
            return false;
        } else if (a == "--county") {
            args->county = argv[++i];
        } else if (a == "--kind") {
            const std::string k = argv[++i];
            if (k != "1" && k != "2" && k != "3") return false;
            args->kind = k[0] - '0';
        } else if (a == "--short") {
            args->shortList = true;
        } else if (a == "--exact") {
            args->exactFirst = true;
        } else if (a == "--state-required") {
            args->stateRequired = true;
        } else {
            return false;
        }
    }
    return true;
}

// --resolve with its place texts.
bool ParseResolve(int argc, char** argv, Arguments* args) {
    args->mode = Mode::kResolve;
    args->text = argv[3];
    args->typed = argv[4];
    for (int i = 5; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--state")
            args->state = argv[i + 1];
        else if (a == "--county")
            args->county = argv[i + 1];
        else if (a == "--postcode")
            args->postcode = argv[i + 1];
        else
            return false;
    }
    return (argc - 5) % 2 == 0;
}

bool Parse(int argc, char** argv, Arguments* args) {
    if (argc < 3) return false;
    args->folder = argv[1];
    if (argc >= 5 && std::strcmp(argv[2], "--resolve") == 0) return ParseResolve(argc, argv, args);
    if ((argc == 5 || argc == 6) && std::strcmp(argv[2], "--steps") == 0) {
        args->mode = Mode::kSteps;
        args->text = argv[3];
        args->typed = argv[4];
        args->list = argc == 6 ? argv[5] : "";
        return true;
    }
    if (argc >= 4 && (std::strcmp(argv[2], "--cities") == 0 || std::strcmp(argv[2], "--postcodes") == 0))
        return ParsePlaceList(argc, argv, args);
    if (argc == 3) {
        args->mode = Mode::kAddress;
        args->text = argv[2];
        return true;
    }
    if ((argc == 5 || argc == 6) && std::strcmp(argv[2], "--street-detail") == 0) {
        args->mode = Mode::kStreetDetail;
        args->text = argv[3];
        args->typed = argv[4];
        if (argc == 6) {
            char* end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(argv[5], &end, 10);
            if (argv[5][0] == '-' || end == argv[5] || *end != 0 || errno != 0 || n > 0xFFFFFFFFull) {
                std::fprintf(stderr, "geocode: \"%s\" is not a house number\n", argv[5]);
                return false;
            }
            args->number = uint32_t(n);
        }
        return true;
    }
    if ((argc == 6 && std::strcmp(argv[2], "--numbers") == 0) ||
        ((argc == 5 || argc == 6) && std::strcmp(argv[2], "--cross") == 0)) {
        args->mode = argv[2][2] == 'n' ? Mode::kNumbers : Mode::kCross;
        args->text = argv[3];
        args->typed = argv[4];
        args->list = argc == 6 ? argv[5] : "";
        return true;
    }
    if (argc == 5 && std::strcmp(argv[2], "--nearby") == 0) {
        args->mode = Mode::kNearby;
        args->text = argv[3];
        args->list = argv[4];
        return true;
    }
    if (argc == 5 && std::strcmp(argv[2], "--streets") == 0) {
        args->mode = Mode::kStreets;
        args->text = argv[3];
        args->typed = argv[4];
        return true;
    }
    if (argc != 4) return false;
    if (std::strcmp(argv[2], "--rank-cross") == 0) {
        args->mode = Mode::kRankCross;
        args->text = argv[3];
        return true;
    }
    if (std::strcmp(argv[2], "--place") == 0 || std::strcmp(argv[2], "--stop") == 0) {
        args->mode = argv[2][2] == 'p' ? Mode::kPlace : Mode::kStop;
        args->text = argv[3];
        return true;
    }
    if (std::strcmp(argv[2], "--near") != 0) return false;
    if (!ToolParseStop(argv[3], &args->lat, &args->lon)) {
        std::fprintf(stderr, "geocode: \"%s\" is not a point (lat,lon in degrees)\n", argv[3]);
        return false;
    }
    return true;
}

std::string Utf8(const char16_t* text) {
    char out[kTextBytes] = {};
    WideToNarrow(text, -1, out, kTextBytes);
    return out;
}

int32_t ToMicro(double degrees) {
    return int32_t(std::lround(degrees * kMicroDegrees));
}

// The place search of a geocoder context, one line per result.
int SearchPlace(const std::string& text, const GeoPlaceSources& sources) {
    GeoContextList* list = Geo_GetContextList();
    const int32_t index = list ? list->Create(sources) : GeoContextList::kNoContext;
    GeoContext* context = Geo_GetContext(index);
    if (context == nullptr) {
        std::fprintf(stderr, "geocode: no geocoder context\n");
        return 1;
    }
    std::vector<char16_t> wide(text.size() + 1);
    NarrowToWide(text.c_str(), -1, wide.data(), int32_t(wide.size()));
    const int32_t count = context->SearchText(wide.data());
    for (int32_t i = 0; i < count; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        context->GetResult(i, &stop);
        std::printf("%d %s | %s | %s | %.6f,%.6f | type %u\n", int(i), Utf8(stop.City).c_str(), Utf8(stop.State).c_str(),
                    Utf8(stop.Zip).c_str(), stop.Latitude / kMicroDegrees, stop.Longitude / kMicroDegrees,
                    unsigned(stop.Type));
    }
    std::printf("unique %d flags 0x%x\n", int(context->IsUnique()), unsigned(context->statusFlags | context->searchFlags));
    list->Delete(index);
    return count > 0 ? 0 : 1;
}

CWideString WideText(const std::string& text) {
    std::vector<char16_t> wide(text.size() + 1);
    NarrowToWide(text.c_str(), -1, wide.data(), int32_t(wide.size()));
    CWideString s;
    s.Assign(wide.data());
    return s;
}

// The parts of an address text: the street line before the first comma, the place line after it as the
// address parser reads a place line.
struct AddressText {
    CWideString street;
    CWideString postcode;
    CWideString place;
    CWideString state;
    CWideString county;
};

AddressText SplitAddress(const std::string& text, GeoContext& context) {
    AddressText out;
    const size_t comma = text.find(',');
    out.street = WideText(text.substr(0, comma));
    out.street = out.street.Trimmed();
    if (comma == std::string::npos) return out;
    CWideString rest = WideText(text.substr(comma + 1));
    context.parser.Parse(rest);
    out.postcode = context.parser.postcode;
    out.place = context.parser.place;
    out.state = context.parser.state;
    out.county = context.parser.extra;
    return out;
}

// The text, or null for an empty one (an absent postcode or city is not an empty one to the search).
const char16_t* OrNull(const CWideString& text) {
    return text.IsEmpty() ? nullptr : text.GetBuffer();
}

void PrintStopLine(const StopRecord& stop) {
    std::printf("%.6f,%.6f %s | %s %s", stop.Latitude / kMicroDegrees, stop.Longitude / kMicroDegrees,
                Utf8(stop.Address).c_str(), Utf8(stop.Zip).c_str(), Utf8(stop.City).c_str());
}

// What each bit of a full-address search's flags says, as a user reads it. A bit two stages share says
// both.
struct FlagWords {
    uint32_t bit;
    const char* words;
};
constexpr FlagWords kAddressFlagWords[] = {
    {0x1, "no postcode or city"},
    {0x2, "a state without a city"},
    {0x8, "state not known"},
    {0x10, "postcode not found"},
    {0x20, "no city of that name"},
    {0x40, "postcode not found in the state"},
    {0x80, "postcode not of the city"},
    {0x100, "place ambiguous or not exact"},
    {0x200, "no postcode for the search area"},
    {0x400, "no road near the place"},
    {0x800, "only a postcode area without a place"},
};

// What the best street match says was not found, as its flags say it.
constexpr FlagWords kStreetFlagWords[] = {
    {uint32_t(MatchFlags::kNoUsableNumber), "number not on the street"},
    {uint32_t(MatchFlags::kWrongParity), "number on the other side"},
    {uint32_t(MatchFlags::kNameNotFound), "no street of that name"},
    {uint32_t(MatchFlags::kOutsidePlace), "outside the place"},
};

// " (0x1 no postcode or city; 0x400 no road near the place)", nothing for no flags; with others,
// the bits no word names are shown as "other".
template <size_t N> std::string DescribeFlags(uint32_t flags, const FlagWords (&words)[N], bool others) {
    std::string out;
    uint32_t named = 0;
    for (const FlagWords& f : words) {
        if (!(flags & f.bit)) continue;
        char head[16];
        std::snprintf(head, sizeof head, "0x%x ", unsigned(f.bit));
        out += (out.empty() ? " (" : "; ") + std::string(head) + f.words;
        named |= f.bit;
    }
    if (others && (flags & ~named)) {
        char rest[48];
        std::snprintf(rest, sizeof rest, "0x%x other", unsigned(flags & ~named));
        out += (out.empty() ? " (" : "; ") + std::string(rest);
    }
    return out.empty() ? out : out + ")";
}

std::string DescribeAddressFlags(uint32_t flags) {
    return DescribeFlags(flags, kAddressFlagWords, true);
}

// rankMode 1 lists the cross streets of the matched street instead.
int GeocodeAddress(const std::string& text, const GeoPlaceSources& sources, uint8_t rankMode) {
    GeoContextList* list = Geo_GetContextList();
    const int32_t index = list ? list->Create(sources) : GeoContextList::kNoContext;
    GeoContext* context = Geo_GetContext(index);
    if (context == nullptr) {
        std::fprintf(stderr, "geocode: no geocoder context\n");
        return 1;
    }
    const AddressText a = SplitAddress(text, *context);
    int32_t confidence = 0;
    uint32_t flags = 0, extra = 0;
    const int32_t count = Geo_GeocodeAddress(index, OrNull(a.postcode), OrNull(a.place), a.state.GetBuffer(),
                                             a.county.GetBuffer(), a.street.GetBuffer(), 0, &confidence,
                                             &flags, &extra, rankMode);
    std::printf("confidence %d flags 0x%x results %d%s\n", int(confidence), unsigned(flags), int(count),
                DescribeAddressFlags(flags).c_str());
    if (const std::string street = count > 0 ? DescribeFlags(extra, kStreetFlagWords, false) : "";
        !street.empty())
        std::printf("street%s\n", street.c_str());
    for (int32_t i = 0; i < count; ++i) {
        StopRecord stop;
        ResetStopRecord(&stop);
        const int32_t trust = Geo_GetResultAt(index, i, &stop, false);
        std::printf("%d trust %d ", int(i), int(trust));
        PrintStopLine(stop);
        std::printf("\n");
    }
    list->Delete(index);
    return count > 0 ? 0 : 1;
}

int GeocodeStop(const std::string& text, const GeoPlaceSources& sources) {
    GeoContext reader(sources);
    const AddressText a = SplitAddress(text, reader);
    StopRecord stop;
    ResetStopRecord(&stop);
    auto put = [](char16_t* field, int32_t units, const CWideString& value) {
        const int32_t n = std::min<int32_t>(int32_t(value.GetLength()), units - 1);
        for (int32_t i = 0; i < n; ++i)
            field[i] = value.GetBuffer()[i];
        field[n] = 0;
    };
    put(stop.Address, StopRecord::kAddressUnits, a.street);
    put(stop.Zip, StopRecord::kZipUnits, a.postcode);
    put(stop.City, StopRecord::kCityUnits, a.place);
    put(stop.State, StopRecord::kStateUnits, a.state);
    put(stop.County, StopRecord::kCountyUnits, a.county);
    int32_t count = 0;
    const int32_t r = Geo_GeocodeStop(&stop, &count, nullptr, nullptr, sources);
    std::printf("stop %d count %d ", int(r), int(count));
    PrintStopLine(stop);
    std::printf(" | %s\n", Utf8(stop.Name).c_str());
    return r == 0 ? 0 : 1;
}

// The street list of the place as the type-ahead list shows it, one item per line.
int ListStreets(const std::string& placeLine, const std::string& typed, const GeoPlaceSources& sources) {
    StopRecord place;
    if (!StreetSearch::FindPlaceStop(placeLine.c_str(), sources, &place)) {
        std::fprintf(stderr, "geocode: no place \"%s\"\n", placeLine.c_str());
        return 1;
    }
    StreetSearchJob* job = StreetSearchJob::Acquire(place, false, sources);
    if (job == nullptr) return 1;
    int status = 0;
    {
        CResultList list(CResultList::kSilent);
        list.AddSource(job);
        list.SetPreloadNeeded();
        list.StartSearch(WideText(typed), true, false);
        for (uint32_t i = 0; i < list.Items().Count(); ++i)
            std::printf("%s\n", Utf8(list.Items().GetAt(i)->text.GetBuffer()).c_str());
        list.CancelSearch();
    }
    StreetSearchJob::DropCached();
    return status;
}

// The street of a place as the search session chooses it: the first listed street of that name, else
// the first listed.
bool ChooseStreet(const Arguments& args, const GeoPlaceSources& sources, StreetChoice* out) {
    StopRecord place;
    if (!StreetSearch::FindPlaceStop(args.text.c_str(), sources, &place)) {
        std::fprintf(stderr, "geocode: no place \"%s\"\n", args.text.c_str());
        return false;
    }
    StreetSearchJob* job = StreetSearchJob::Acquire(place, false, sources);
    if (job == nullptr) return false;
    job->Prepare();
    job->Search(args.typed.c_str());
    const StreetResultEntry* chosen = nullptr;
    for (uint32_t i = 0; i < job->results.Count(); ++i) {
        const StreetResultEntry* entry = job->results.GetAt(i);
        if (entry->match < 0) continue;
        if (chosen == nullptr) chosen = entry;
        const char* name = entry->name.GetBuffer();
        if (name && strcasecmp(name, args.typed.c_str()) == 0) {
            chosen = entry;
            break;
        }
    }
    const bool found = chosen && job->GetChoice(std::make_unique<StreetResultItem>(CWideString(), 0, false, *chosen).get(),
                                                out) == 1;
    job->Destroy();
    StreetSearchJob::DropCached();
    if (!found) std::fprintf(stderr, "geocode: no street \"%s\" in \"%s\"\n", args.typed.c_str(), args.text.c_str());
    return found;
}

// The items a list with the sources shows for the text; the list deletes the sources.
void PrintList(std::initializer_list<TypeAheadSource*> sources, const std::string& typed) {
    CResultList list(CResultList::kSilent);
    for (TypeAheadSource* source : sources)
        if (source) list.AddSource(source);
    list.SetPreloadNeeded();
    CWideString text;
    text.AssignNarrow(typed.c_str());
    list.StartSearch(text, true, false);
    for (uint32_t i = 0; i < list.Items().Count(); ++i) {
        const CResultEntry* item = list.Items().GetAt(i);
        std::string shown = Utf8(item->text.GetBuffer());
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at))
            shown.replace(at, 1, "\\n");
        if (item->Kind() == StreetDetailList::kHouseNumberItemKind) {
            std::printf("%s\n", shown.c_str());
            for (const CandidateEntry& e : static_cast<const HouseNumberItem*>(item)->group.entries)
                std::printf("  %s | %.6f,%.6f\n", e.text.c_str(), e.stop.Latitude / kMicroDegrees,
                            e.stop.Longitude / kMicroDegrees);
        } else if (item->Kind() == StreetDetailList::kStopItemKind) {
            const StopRecord& stop = static_cast<const StopResultItem*>(item)->stop;
            std::printf("%s | %.6f,%.6f\n", shown.c_str(), stop.Latitude / kMicroDegrees, stop.Longitude / kMicroDegrees);
        } else {
            std::printf("%s | %s\n", shown.c_str(), Utf8(item->secondText.GetBuffer()).c_str());
        }
    }
    list.CancelSearch();
}

int ShowChoices(const Arguments& args, const GeoPlaceSources& sources) {
    StreetChoice choice;
    if (!ChooseStreet(args, sources, &choice)) return 1;
    if (args.mode == Mode::kNumbers)
        PrintList({HeapNew<HouseNumberSource>(choice, sources)}, args.list);
    else
        PrintList({HeapNew<IntersectionSource>(choice, sources)}, args.list);
    return 0;
}

int ShowNearby(const Arguments& args, const GeoPlaceSources& sources) {
    StopRecord place;
    if (!StreetSearch::FindPlaceStop(args.text.c_str(), sources, &place)) {
        std::fprintf(stderr, "geocode: no place \"%s\"\n", args.text.c_str());
        return 1;
    }
    POISetManager manager;
    CWideString folder;
    folder.AssignNarrow("\\places");
    if (manager.ScanFolder(folder) == 0) {
        std::fprintf(stderr, "geocode: no POI set in the places folder of %s\n", args.folder.c_str());
        return 1;
    }
    for (uint32_t i = 0; i < manager.SetCount(); ++i)
        if (auto* set = dynamic_cast<MainPOISet*>(manager.SetAt(i))) set->SetPlaceSources(sources);
    PrintList({HeapNew<POINameSource>(&manager, place.Longitude, place.Latitude),
               HeapNew<POICategorySource>(&manager, place.Longitude, place.Latitude)},
              args.list);
    return 0;
}

// The house-number rows of a street of a place, one line per row.
int ShowStreetDetail(const Arguments& args, const GeoPlaceSources& sources) {
    StreetChoice choice;
    if (!ChooseStreet(args, sources, &choice)) return 1;
    StreetDetail detail(choice, StreetDetail::kHouseNumberMode, sources);
    const uint32_t rows = detail.BuildRows(args.number);
    for (uint32_t i = 0; i < rows; ++i) {
        const StreetDetailRow& row = detail.Row(i);
        std::string text;
        StopRecord stop;
        detail.MakeStop(i, &text, &stop);
        std::printf("%u flags 0x%x side %u %u-%u | %s | %.6f,%.6f | %u\n", unsigned(i), unsigned(row.flags),
                    unsigned(row.side), unsigned(row.lowest), unsigned(row.highest), text.c_str(),
                    stop.Latitude / kMicroDegrees, stop.Longitude / kMicroDegrees, unsigned(stop.Percent[0]));
    }
    return rows > 0 ? 0 : 1;
}

// A place list job for the arguments.
TypeAheadSource* MakePlaceJob(const Arguments& args, const GeoPlaceSources& sources) {
    CNarrowString state, county;
    state.Assign(args.state.c_str());
    county.Assign(args.county.c_str());
    if (args.mode == Mode::kPostcodes) return HeapNew<PostcodeSearchJob>(state, sources);
    return HeapNew<CitySearchJob>(args.kind, state, county, args.shortList, args.exactFirst,
                                  args.stateRequired, sources);
}

void PrintPlaceItems(const CResultList& list) {
    for (uint32_t i = 0; i < list.Items().Count(); ++i) {
        const CResultEntry* item = list.Items().GetAt(i);
        const StopRecord* stop = PlaceItemStop(item);
        std::printf("%u %s | %s | %.6f,%.6f\n", unsigned(i), Utf8(item->text.GetBuffer()).c_str(),
                    Utf8(item->secondText.GetBuffer()).c_str(), stop ? stop->Latitude / kMicroDegrees : 0.0,
                    stop ? stop->Longitude / kMicroDegrees : 0.0);
    }
}

// The postcode or city list of one landed result list; with keys, the text typed into it a
// character at a time as the address wizard does, the items after each.
int ShowPlaceList(const Arguments& args, const GeoPlaceSources& sources) {
    CResultList list(CResultList::kSilent);
    list.AddSource(MakePlaceJob(args, sources));
    list.SetPreloadNeeded();
    const CWideString whole = WideText(args.typed);
    uint32_t shown = 0;
    for (uint32_t n = args.keys ? 1 : whole.GetLength(); n <= whole.GetLength(); ++n) {
        CWideString prefix;
        prefix.Assign(whole.GetBuffer() ? whole.GetBuffer() : u"", int32_t(n));
        if (args.keys) std::printf("> %s\n", Utf8(prefix.GetBuffer()).c_str());
        list.StartSearch(prefix, true, false);
        PrintPlaceItems(list);
        shown = list.Items().Count();
        if (whole.GetLength() == 0) break;
    }
    list.CancelSearch();
    return shown > 0 ? 0 : 1;
}

// A whole address resolved at once, as the address search state resolves it.
int ShowResolve(const Arguments& args, const GeoPlaceSources& sources) {
    auto narrow = [](const std::string& text) {
        CNarrowString s;
        s.Assign(text.c_str());
        return s;
    };
    StopRecord stop;
    uint32_t flags = 0;
    {
        AddressSearchState state(nullptr, nullptr, nullptr, sources);
        flags = state.Resolve(narrow(args.text), narrow(args.typed), narrow(args.state), narrow(args.county),
                              narrow(args.postcode), &stop);
    }
    std::printf("flags 0x%x\n", unsigned(flags));
    std::printf("%s | %s | %s | %.6f,%.6f | link %08x/%d/%u\n", Utf8(stop.Address).c_str(),
                Utf8(stop.City).c_str(), Utf8(stop.Zip).c_str(), stop.Latitude / kMicroDegrees,
                stop.Longitude / kMicroDegrees, uint32_t(stop.Grid[0]), int(stop.Link[0]),
                unsigned(stop.Percent[0]));
    // The search session's answer for the same texts.
    StopRecord record;
    ResetStopRecord(&record);
    auto put = [](char16_t* field, int32_t units, const std::string& text) {
        NarrowToWide(text.c_str(), -1, field, units);
        field[units - 1] = 0;
    };
    put(record.Address, StopRecord::kAddressUnits, args.text);
    put(record.City, StopRecord::kCityUnits, args.typed);
    put(record.State, StopRecord::kStateUnits, args.state);
    put(record.County, StopRecord::kCountyUnits, args.county);
    put(record.Zip, StopRecord::kZipUnits, args.postcode);
    {
        SearchSessionSources session;
        session.geo = sources;
        SearchSession steps(session);
        std::printf("answer %d\n", int(steps.ResolveAddress(&record)));
    }
    StreetSearchJob::DropCached();
    return flags != 0 ? 0 : 1;
}

void PrintStopBlock(const char* label, const StopRecord& stop) {
    std::printf("%s %s | %s | %s | %.6f,%.6f | %08x/%d/%u\n", label, Utf8(stop.Address).c_str(),
                Utf8(stop.City).c_str(), Utf8(stop.Zip).c_str(), stop.Latitude / kMicroDegrees,
                stop.Longitude / kMicroDegrees, uint32_t(stop.Grid[0]), int(stop.Link[0]),
                unsigned(stop.Percent[0]));
}

void PrintFirstItems(const char* step, CResultList& list) {
    constexpr uint32_t kShown = 5;
    for (uint32_t i = 0; i < list.Items().Count() && i < kShown; ++i)
        std::printf("%s %u %s\n", step, unsigned(i), Utf8(list.Items().GetAt(i)->text.GetBuffer()).c_str());
}

// The address wizard's steps: the place, the street, the house number, then the stop or the candidates.
int ShowSteps(const Arguments& args, const GeoPlaceSources& sources) {
    SearchSessionSources hooks;
    hooks.geo = sources;
    int status = 1;
    {
        SearchSession session(hooks);
        StopRecord working;
        ResetStopRecord(&working);
        session.SetTargetStop(&working);
        session.StartCitySearch(CWideString());
        CResultList& cities = *session.List(1);
        cities.StartSearch(WideText(args.text), true, false);
        PrintFirstItems("city", cities);
        uint32_t place = 0;
        while (place < cities.Items().Count() &&
               SearchSession_LocationOf(cities.Items().GetAt(place)) == nullptr)
            ++place;
        if (place == cities.Items().Count()) {
            std::fprintf(stderr, "geocode: no place \"%s\"\n", args.text.c_str());
            return 1;
        }
        session.TakeCityResult(place);
        session.StartStreetSearch(false, false);
        CResultList& streets = *session.List(2);
        streets.StartSearch(WideText(args.typed), true, false);
        PrintFirstItems("street", streets);
        CResultEntry* street = nullptr;
        for (uint32_t i = 0; i < streets.Items().Count() && street == nullptr; ++i)
            if (const auto* s = dynamic_cast<const StreetResultItem*>(streets.Items().GetAt(i));
                s && s->match >= 0)
                street = streets.Items().GetAt(i);
        if (street == nullptr) {
            std::fprintf(stderr, "geocode: no street \"%s\"\n", args.typed.c_str());
            return 1;
        }
        std::printf("choice %d\n", int(session.ApplyChoice(street)));
        std::printf("numbered %d\n", session.StartHouseNumberSearch());
        CResultList& numbers = *session.List(3);
        numbers.StartSearch(WideText(args.list.empty() ? "0" : args.list), true, false);
        PrintFirstItems("number", numbers);
        const uint32_t pick = !args.list.empty() && numbers.Items().Count() > 1 ? 1 : 0;
        if (session.SelectResult(pick) == 1) {
            PrintStopBlock("stop", working);
            status = 0;
        } else {
            session.ShowCandidates();
            CResultList& candidates = *session.List(5);
            for (uint32_t i = 0; i < candidates.Items().Count(); ++i)
                if (const StopRecord* stop = SearchSession_LocationOf(candidates.Items().GetAt(i)))
                    PrintStopBlock("candidate", *stop);
            status = candidates.Items().Count() > 0 ? 0 : 1;
        }
    }
    StreetSearchJob::DropCached();
    return status;
}

} // namespace

// The grid reference on its own: the program's coordinates and the grid's own datum.
int ConvertGridReference(const char* square, const char* easting, const char* northing) {
    int32_t lon = 0, lat = 0;
    const int result = Geo_ParseGridReference(square, easting, northing, &lon, &lat);
    if (result != GridReferenceResult::kConverted) {
        std::printf("invalid %d\n", result);
        return 1;
    }
    int32_t e = 0, n = 0;
    Geo_GridReferenceMetres(square, easting, northing, &e, &n);
    double osLat = 0, osLon = 0;
    Geo_GridToLatLong(double(e), double(n), NationalGrid(), &osLat, &osLon);
    std::printf("wgs84 %.6f,%.6f osgb36 %.6f,%.6f\n", lat / kMicroDegrees, lon / kMicroDegrees, osLat, osLon);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--grid") == 0) return ConvertGridReference(argv[2], argv[3], argv[4]);
    Arguments args;
    if (!Parse(argc, argv, &args)) {
        Usage(argv[0]);
        return kUsage;
    }
    ToolDataSet data(ToolDataFolder(args.folder));
    if (!data.HasGrids()) {
        std::fprintf(stderr, "geocode: no grids in \"%s\"\n", args.folder.c_str());
        return 1;
    }
    region::RegionTables tables;
    tables.Load(region::RegionSettings::FromConfigStore());
    GeoPlaceSources sources;
    sources.registry = &data.Registry();
    sources.links = {&data.Indexes(), &data.Manager(), &tables};
    sources.names.tables = &tables;
    LinkListCache lists(&data.Registry());
    sources.names.lists = &lists;
    switch (args.mode) {
    case Mode::kPlace:
        return SearchPlace(args.text, sources);
    case Mode::kAddress:
        return GeocodeAddress(args.text, sources, 0);
    case Mode::kRankCross:
        return GeocodeAddress(args.text, sources, 1);
    case Mode::kStop:
        return GeocodeStop(args.text, sources);
    case Mode::kStreets:
        return ListStreets(args.text, args.typed, sources);
    case Mode::kStreetDetail:
        return ShowStreetDetail(args, sources);
    case Mode::kNumbers:
    case Mode::kCross:
        return ShowChoices(args, sources);
    case Mode::kNearby:
        return ShowNearby(args, sources);
    case Mode::kCities:
    case Mode::kPostcodes:
        return ShowPlaceList(args, sources);
    case Mode::kResolve:
        return ShowResolve(args, sources);
    case Mode::kSteps:
        return ShowSteps(args, sources);
    case Mode::kNear:
        break;
    }

    const int32_t x = ToMicro(args.lon);
    const int32_t y = ToMicro(args.lat);
    char16_t city[StopRecord::kCityUnits] = {}, state[StopRecord::kStateUnits] = {};
    char16_t county[StopRecord::kCountyUnits] = {}, zip[StopRecord::kZipUnits] = {};
    const int found = Geo_GetNearestPlaceText(x, y, GeoPlace::kNoGrid, GeoPlace::kNoLink, city, StopRecord::kCityUnits,
                                              state, StopRecord::kStateUnits, county, zip, StopRecord::kZipUnits, 0,
                                              sources);
    std::printf("city %s | state %s | county %s | zip %s\n", Utf8(city).c_str(), Utf8(state).c_str(),
                Utf8(county).c_str(), Utf8(zip).c_str());

    StopRecord stop;
    ResetStopRecord(&stop);
    const int snapped = Geo_SnapStopToRoad(x, y, 0, &stop, sources);
    if (stop.Grid[0] != -1 && stop.Link[0] >= 0)
        std::printf("address %s | link %08x/%d/%u\n", Utf8(stop.Address).c_str(), uint32_t(stop.Grid[0]),
                    stop.Link[0], unsigned(stop.Percent[0]));
    else
        std::printf("address  | link none\n");
    return found > 0 || snapped > 0 ? 0 : 1;
}
