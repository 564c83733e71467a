// The client's place commands: the category list and a paged place search.
#include "tools/sdkclient/SdkClientPlaces.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "msg/MsgOptions.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgRecords.h"
#include "msg/MsgResultSets.h"
#include "msg/MsgTracking.h"
#include "msg/ParsedMessageRegistry.h"
#include "tools/sdkclient/SdkClientReplies.h"

namespace {

constexpr double kMicroDegrees = 1000000.0;
// Categories and geocode results both arrive as MSG_ID_GenericInformation. This number and
// kInfoGeocode tell them apart by the information id in the header.
constexpr int32_t kInfoPoiCategories = 4;
constexpr uint32_t kInfoGeocode = 9;
// Sent for both coordinates when "--near" is not given. As 268435455 it lies beyond 180000000, the
// largest longitude in millionths of a degree, so it cannot be mistaken for a real place.
constexpr int32_t kOwnPosition = 0x0FFFFFFF;
constexpr int32_t kDefaultRadius = 5;
// Used for two things: the rows asked for per page in "poi", and the default of "--max" in
// "search".
constexpr int32_t kDefaultPage = 10;
constexpr uint32_t kTextBytes = 256;
// A navigator that keeps answering "more" cannot hold the client for ever.
constexpr int kMaxPages = 10000;

// The name is what a user may type; the id is what Msg_SearchPOI takes.
struct Category {
    int32_t id;
    std::string name;
};

// The navigator's categories (information 4); false when no answer came.
bool ReadCategories(int timeoutSeconds, std::vector<Category>* out) {
    // Sends the request and then takes Generic Information replies until one carries the category
    // list. An empty list from the navigator still gives true, so false means no connection or no
    // reply. The timeout applies to each reply taken, not to the whole wait.
    if (!Msg_RequestGenericInformation(kInfoPoiCategories, 0, -1, -1)) return false;
    for (;;) {
        const std::vector<uint8_t> reply = sdkclient::TakeReply(MSG_ID_GenericInformation, timeoutSeconds);
        if (reply.empty()) return false;
        const int32_t h = Msg_GenericInformationParse(reply.data(), uint32_t(reply.size()));
        uint32_t infoId = 0;
        int32_t count = 0;
        Msg_GenericInformationGetHeader(h, &infoId, nullptr, &count);
        // The information id is part of the loop condition, so a reply about something else adds
        // no rows to the list.
        for (int32_t i = 0; infoId == uint32_t(kInfoPoiCategories) && i < count; ++i) {
            int32_t id = 0;
            char name[kTextBytes] = "";
            Msg_GenericInformationGetDetails(h, i, &id, nullptr, nullptr, nullptr, name, sizeof name, nullptr,
                                             0);
            out->push_back(Category{id, name});
        }
        // The parsed reply is released before its id is judged, so a skipped reply is freed as
        // well as the wanted one.
        Msg_ParserDelete(h);
        if (infoId == uint32_t(kInfoPoiCategories)) return true;
    }
}

int CategoriesCommand(int timeoutSeconds) {
    std::vector<Category> categories;
    if (!ReadCategories(timeoutSeconds, &categories)) return sdkclient::ReplyMissing("Generic Information 4");
    for (const Category& c : categories)
        std::printf("category %d %s\n", int(c.id), c.name.c_str());
    return 0;
}

// Works in three steps: read the words, turn the category into an id, then fetch and print page
// after page. Bad words return kPlaceUsage before anything is sent.
int PoiCommand(const std::vector<std::string>& args, int timeoutSeconds) {
    std::string category, name;
    int32_t latitude = kOwnPosition, longitude = kOwnPosition;
    int32_t radius = kDefaultRadius, page = kDefaultPage;
    for (size_t i = 0; i < args.size(); ++i) {
        // Guards the args[++i] reads below: an option counts as one only if a word follows it.
        const bool more = i + 1 < args.size();
        if (args[i] == "--name" && more) {
            name = args[++i];
        } else if (args[i] == "--near" && more) {
            double lat = 0, lon = 0;
            if (std::sscanf(args[++i].c_str(), "%lf,%lf", &lat, &lon) != 2) return kPlaceUsage;
            latitude = MsgMicroDegrees(lat);
            longitude = MsgMicroDegrees(lon);
        } else if (args[i] == "--radius" && more) {
            radius = int32_t(std::atoi(args[++i].c_str()));
        } else if (args[i] == "--page" && more) {
            page = int32_t(std::atoi(args[++i].c_str()));
        } else if (category.empty()) {
            category = args[i];
        } else {
            return kPlaceUsage;
        }
    }
    // A page size below 1 is refused here. This also catches "--page" followed by text that is no
    // number, since atoi gives 0 for it.
    if (category.empty() || page < 1) return kPlaceUsage;
    char* end = nullptr;
    // A category that is a number throughout, such as "12", is used as the id without asking the
    // navigator. "24h fuel" stops at the "h" and is looked up as a name.
    long id = std::strtol(category.c_str(), &end, 10);
    if (end == category.c_str() || *end != 0) {
        std::vector<Category> categories;
        if (!ReadCategories(timeoutSeconds, &categories))
            return sdkclient::ReplyMissing("Generic Information 4");
        // -1 marks "not found" during the lookup, so only ids of 0 and above count as a match.
        id = -1;
        // Upper and lower case are treated alike. If two categories share a name, the first in the
        // navigator's order is used.
        for (const Category& c : categories)
            if (strcasecmp(c.name.c_str(), category.c_str()) == 0) {
                id = c.id;
                break;
            }
        if (id < 0) {
            std::fprintf(stderr, "sdkclient: no category \"%s\"\n", category.c_str());
            return 1;
        }
    }
    // The pages this client reads wait in its queue.
    Msg_UpdateOptions(MSG_ID_PoiSearch, 1, 1, nullptr, 0);
    if (!Msg_SearchPOI(name.c_str(), int32_t(id), radius, page, latitude, longitude, -1, -1))
        return sdkclient::ReplyMissing("connection for the search");
    int results = 0, pages = 0;
    // more starts at 1 so that the first page is read at all; after that the page's header
    // decides. The page count is the second way out, and on that path the summary is still printed
    // with status 0.
    for (uint8_t more = 1; more && pages < kMaxPages;) {
        // The search itself brings the first page, so further pages are asked for only once one
        // has been read. With pages of 10, 10 and 3 rows there is one search and two such
        // requests, and the summary gives 23 results in 3 pages.
        if (pages > 0 && !Msg_RequestMorePOI(page, -1, -1))
            return sdkclient::ReplyMissing("connection for the next page");
        const std::vector<uint8_t> reply = sdkclient::TakeReply(MSG_ID_PoiSearch, timeoutSeconds);
        if (reply.empty()) return sdkclient::ReplyMissing("POI Search page");
        ++pages;
        const int32_t h = Msg_POIParse(reply.data(), uint32_t(reply.size()));
        int32_t status = 0, rows = 0;
        // Cleared before the header is read, so the 1 left from the previous round cannot keep the
        // loop going by itself.
        more = 0;
        Msg_POIGetHeader(h, &status, &rows, &more);
        for (int32_t r = 0; r < rows; ++r) {
            // Declared inside the loop so that every row starts with empty texts and no text of
            // the row before can show up in it.
            char place[kTextBytes] = "", address[kTextBytes] = "", city[kTextBytes] = "";
            int32_t lat = 0, lon = 0, number = 0;
            double distance = 0;
            Msg_POIGetDetails(h, r, place, sizeof place, address, sizeof address, city, sizeof city, nullptr,
                              0, nullptr, 0, nullptr, 0, &lat, &lon, nullptr, 0, nullptr, 0, &number,
                              &distance);
            // results counts on across pages, so the printed numbers run from 0 without starting
            // again on each page. Coordinates are divided back into degrees.
            std::printf("poi %d %.3f %.6f,%.6f %s | %s | %s\n", results++, distance, lat / kMicroDegrees,
                        lon / kMicroDegrees, place, address, city);
        }
        // Each page has its own handle. It is released here, after the last row has been read from
        // it and before the next page is requested.
        Msg_ParserDelete(h);
    }
    std::printf("poi: %d results in %d pages\n", results, pages);
    return 0;
}

// Takes exactly one word, "<lat>,<lon>" in degrees without a space. It is checked before the
// options are changed or a request is sent.
int ReverseCommand(const std::vector<std::string>& args, int timeoutSeconds) {
    double lat = 0, lon = 0;
    if (args.size() != 1 || std::sscanf(args[0].c_str(), "%lf,%lf", &lat, &lon) != 2) return kPlaceUsage;
    Msg_UpdateOptions(MSG_ID_ReverseGeocode, 1, 1, nullptr, 0);
    if (!Msg_RequestReverseGeocode(MsgMicroDegrees(lat), MsgMicroDegrees(lon), -1))
        return sdkclient::ReplyMissing("connection for the request");
    // A single reply is expected, so there is no loop; an empty one means that none came in time.
    const std::vector<uint8_t> reply = sdkclient::TakeReply(MSG_ID_ReverseGeocode, timeoutSeconds);
    if (reply.empty()) return sdkclient::ReplyMissing("Reverse Geocode answer");
    int32_t latitude = 0, longitude = 0, house = 0;
    char street[kTextBytes] = "", city[kTextBytes] = "", state[kTextBytes] = "", zip[kTextBytes] = "",
         county[kTextBytes] = "";
    Msg_ReverseGeocodeInfo(reply.data(), uint32_t(reply.size()), &latitude, &longitude, &house, street,
                           sizeof street, city, sizeof city, state, sizeof state, zip, sizeof zip, county,
                           sizeof county);
    std::printf("address %d %s | %s | %s | %s | %s\n", int(house), street, city, state, zip, county);
    return 0;
}

// Every option is a key with a value, in any order, and a repeated key replaces the earlier value.
// With no words at all the request goes out with empty texts and house number 0.
int GeocodeCommand(const std::vector<std::string>& args, int timeoutSeconds) {
    std::string name, street, city, state, zip;
    int32_t house = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        // i stands on a key here, so a missing next word means a key without its value. "--city"
        // alone ends with kPlaceUsage.
        if (i + 1 >= args.size()) return kPlaceUsage;
        const std::string& key = args[i];
        const std::string& value = args[++i];
        if (key == "--house")
            house = int32_t(std::atoi(value.c_str()));
        else if (key == "--name")
            name = value;
        else if (key == "--street")
            street = value;
        else if (key == "--city")
            city = value;
        else if (key == "--state")
            state = value;
        else if (key == "--zip")
            zip = value;
        else
            return kPlaceUsage;
    }
    if (!Msg_RequestGeocode(name.c_str(), house, street.c_str(), city.c_str(), state.c_str(), zip.c_str(), "",
                            -1, -1))
        return sdkclient::ReplyMissing("connection for the request");
    // Other Generic Information replies, such as a category list, may come first. They are read,
    // released and passed over until one carries kInfoGeocode, and each further wait has the full
    // timeout again.
    for (;;) {
        const std::vector<uint8_t> reply = sdkclient::TakeReply(MSG_ID_GenericInformation, timeoutSeconds);
        if (reply.empty()) return sdkclient::ReplyMissing("Generic Information 9");
        const int32_t h = Msg_GenericInformationParse(reply.data(), uint32_t(reply.size()));
        uint32_t infoId = 0;
        int32_t code = 0, count = 0, lat = 0, lon = 0;
        char found[kTextBytes] = "";
        Msg_GenericInformationGetHeader(h, &infoId, &code, &count);
        // Only the first match is printed. The two number fields that come first hold latitude and
        // longitude here, whereas ReadCategories reads a category id from the first of them. With
        // no match the details are not read, and the line shows the code with 0.000000,0.000000
        // and no name.
        if (count > 0)
            Msg_GenericInformationGetDetails(h, 0, &lat, &lon, nullptr, nullptr, found, sizeof found, nullptr,
                                             0);
        // Must stay ahead of the continue below, or each reply passed over would leave its handle
        // open.
        Msg_ParserDelete(h);
        if (infoId != kInfoGeocode) continue;
        std::printf("geocode code %d %.6f,%.6f %s\n", int(code), lat / kMicroDegrees, lon / kMicroDegrees,
                    found);
        return 0;
    }
}

// The first two words are the kind and its text, and option pairs follow from index 2. One run
// prints one page. For the next, the kind "more" is used, whose text is a number and not something
// to search for.
int SearchCommand(const std::vector<std::string>& args, int timeoutSeconds) {
    if (args.size() < 2) return kPlaceUsage;
    const std::string kind = args[0], text = args[1];
    std::string state;
    // "--choice" goes only into the street search, although it is accepted with every kind.
    // "--max" is used by all four.
    int32_t max = kDefaultPage, choice = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return kPlaceUsage;
        const std::string& key = args[i];
        const std::string& value = args[++i];
        if (key == "--state")
            state = value;
        else if (key == "--max")
            max = int32_t(std::atoi(value.c_str()));
        else if (key == "--choice")
            choice = int32_t(std::atoi(value.c_str()));
        else
            return kPlaceUsage;
    }
    // Set before the search is sent, so that the page is kept for TakeReply however soon it
    // arrives.
    Msg_UpdateOptions(MSG_ID_AddressSearch, 1, 1, nullptr, 0);
    int32_t sent = 0;
    if (kind == "city")
        sent = Msg_SearchCity(text.c_str(), state.c_str(), max, -1, -1);
    else if (kind == "postcode")
        sent = Msg_SearchPostcode(text.c_str(), state.c_str(), max, -1, -1);
    else if (kind == "street")
        sent = Msg_SearchStreet(text.c_str(), "", "", state.c_str(), "", 0, 0, 0, 0, 0, choice, max, -1, -1);
    else if (kind == "more")
        sent = Msg_RequestMoreSearch(int32_t(std::atoi(text.c_str())), max, -1, -1);
    else
        return kPlaceUsage;
    // An unknown kind has already returned kPlaceUsage, so 0 here means that the request could not
    // be sent.
    if (!sent) return sdkclient::ReplyMissing("connection for the search");
    const std::vector<uint8_t> reply = sdkclient::TakeReply(MSG_ID_AddressSearch, timeoutSeconds);
    if (reply.empty()) return sdkclient::ReplyMissing("Address Search page");
    const int32_t h = Msg_SearchParse(reply.data(), uint32_t(reply.size()));
    int32_t pageKind = 0, status = 0, rows = 0;
    uint8_t more = 0;
    Msg_SearchGetHeader(h, &pageKind, &status, &rows, &more);
    for (int32_t r = 0; r < rows; ++r) {
        char address[kTextBytes] = "", city[kTextBytes] = "", zip[kTextBytes] = "", st[kTextBytes] = "";
        int32_t lat = 0, lon = 0, index = 0;
        Msg_SearchGetDetails(h, r, address, sizeof address, city, sizeof city, zip, sizeof zip, st, sizeof st,
                             nullptr, 0, &lat, &lon, nullptr, nullptr, nullptr, &index);
        // The number printed is the index the navigator gives the row, not the loop counter r.
        std::printf("result %d %.6f,%.6f %s | %s | %s | %s\n", int(index), lat / kMicroDegrees,
                    lon / kMicroDegrees, address, city, zip, st);
    }
    Msg_ParserDelete(h);
    // Tells the caller whether another page can be asked for with "search more".
    std::printf("more %d\n", int(more));
    return 0;
}

} // namespace

// The names here and the branches of PlaceCommand belong together: a command added in just one
// place is either not recognised or ends as kPlaceUsage.
bool IsPlaceCommand(const char* word) {
    return std::strcmp(word, "categories") == 0 || std::strcmp(word, "poi") == 0 ||
           std::strcmp(word, "reverse") == 0 || std::strcmp(word, "geocode") == 0 ||
           std::strcmp(word, "search") == 0;
}

int PlaceCommand(const std::string& command, const std::vector<std::string>& args, int timeoutSeconds) {
    // "categories" takes no words, so any extra one gives the usage status without a request. The
    // other commands check their own words.
    if (command == "categories") return args.empty() ? CategoriesCommand(timeoutSeconds) : kPlaceUsage;
    if (command == "poi") return PoiCommand(args, timeoutSeconds);
    if (command == "reverse") return ReverseCommand(args, timeoutSeconds);
    if (command == "geocode") return GeocodeCommand(args, timeoutSeconds);
    if (command == "search") return SearchCommand(args, timeoutSeconds);
    return kPlaceUsage;
}
