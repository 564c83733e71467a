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

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr double kMicroDegrees = 1000000.0;
constexpr int32_t kInfoPoiCategories = 4;
constexpr int32_t kOwnPosition = 0x0FFFFFFF;
constexpr int32_t kDefaultRadius = 5;
constexpr int32_t kDefaultPage = 10;
constexpr uint32_t kTextBytes = 256;
// A navigator that keeps answering "more" cannot hold the client for ever.
constexpr int kMaxPages = 10000;

std::vector<uint8_t> TakeFirst(uint32_t id, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (int32_t i = 0; i < Msg_QueCount(); ++i) {
            if (Msg_QueID(i) != id) continue;
            uint8_t* block = nullptr;
            const int32_t n = Msg_QueAllocAndCopy(i, &block, 1);
            std::vector<uint8_t> message(block, block + (n > 0 ? n : 0));
            Msg_QueFree(&block);
            if (!message.empty()) return message;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return {};
}

int Missing(const char* what) {
    std::fprintf(stderr, "sdkclient: no %s came within the time-out\n", what);
    return 1;
}

struct Category {
    int32_t id;
    std::string name;
};

// The navigator's categories (information 4); false when no answer came.
bool ReadCategories(int timeoutSeconds, std::vector<Category>* out) {
    if (!Msg_RequestGenericInformation(kInfoPoiCategories, 0, -1, -1)) return false;
    for (;;) {
        const std::vector<uint8_t> reply = TakeFirst(MSG_ID_GenericInformation, timeoutSeconds);
        if (reply.empty()) return false;
        const int32_t h = Msg_GenericInformationParse(reply.data(), uint32_t(reply.size()));
        uint32_t infoId = 0;
        int32_t count = 0;
        Msg_GenericInformationGetHeader(h, &infoId, nullptr, &count);
        for (int32_t i = 0; infoId == uint32_t(kInfoPoiCategories) && i < count; ++i) {
            int32_t id = 0;
            char name[kTextBytes] = "";
            Msg_GenericInformationGetDetails(h, i, &id, nullptr, nullptr, nullptr, name, sizeof name, nullptr,
                                             0);
            out->push_back(Category{id, name});
        }
        Msg_ParserDelete(h);
        if (infoId == uint32_t(kInfoPoiCategories)) return true;
    }
}

int CategoriesCommand(int timeoutSeconds) {
    std::vector<Category> categories;
    if (!ReadCategories(timeoutSeconds, &categories)) return Missing("Generic Information 4");
    for (const Category& c : categories)
        std::printf("category %d %s\n", int(c.id), c.name.c_str());
    return 0;
}

int PoiCommand(const std::vector<std::string>& args, int timeoutSeconds) {
    std::string category, name;
    int32_t latitude = kOwnPosition, longitude = kOwnPosition;
    int32_t radius = kDefaultRadius, page = kDefaultPage;
    for (size_t i = 0; i < args.size(); ++i) {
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
    if (category.empty() || page < 1) return kPlaceUsage;
    char* end = nullptr;
    long id = std::strtol(category.c_str(), &end, 10);
    if (end == category.c_str() || *end != 0) {
        std::vector<Category> categories;
        if (!ReadCategories(timeoutSeconds, &categories)) return Missing("Generic Information 4");
        id = -1;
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
        return Missing("connection for the search");
    int results = 0, pages = 0;
    for (uint8_t more = 1; more && pages < kMaxPages;) {
        if (pages > 0 && !Msg_RequestMorePOI(page, -1, -1)) return Missing("connection for the next page");
        const std::vector<uint8_t> reply = TakeFirst(MSG_ID_PoiSearch, timeoutSeconds);
        if (reply.empty()) return Missing("POI Search page");
        ++pages;
        const int32_t h = Msg_POIParse(reply.data(), uint32_t(reply.size()));
        int32_t status = 0, rows = 0;
        more = 0;
        Msg_POIGetHeader(h, &status, &rows, &more);
        for (int32_t r = 0; r < rows; ++r) {
            char place[kTextBytes] = "", address[kTextBytes] = "", city[kTextBytes] = "";
            int32_t lat = 0, lon = 0, number = 0;
            double distance = 0;
            Msg_POIGetDetails(h, r, place, sizeof place, address, sizeof address, city, sizeof city, nullptr,
                              0, nullptr, 0, nullptr, 0, &lat, &lon, nullptr, 0, nullptr, 0, &number,
                              &distance);
            std::printf("poi %d %.3f %.6f,%.6f %s | %s | %s\n", results++, distance, lat / kMicroDegrees,
                        lon / kMicroDegrees, place, address, city);
        }
        Msg_ParserDelete(h);
    }
    std::printf("poi: %d results in %d pages\n", results, pages);
    return 0;
}

} // namespace

bool IsPlaceCommand(const char* word) {
    return std::strcmp(word, "categories") == 0 || std::strcmp(word, "poi") == 0;
}

int PlaceCommand(const std::string& command, const std::vector<std::string>& args, int timeoutSeconds) {
    if (command == "categories") return args.empty() ? CategoriesCommand(timeoutSeconds) : kPlaceUsage;
    if (command == "poi") return PoiCommand(args, timeoutSeconds);
    return kPlaceUsage;
}
