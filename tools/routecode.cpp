// routecode: reads road names as the navigator's route coder reads them and prints what each becomes.
//
// Usage: routecode [--set <data set folder>] [--country N] [--any-type] [--synonyms <file>] <text>...
//   --set       the set's region tables (which countries show prefix text, the states' route types)
//               and street-type words (no prefix text), and its info/routecod.syn
//   --country   the country code the names are read for (default 1, as the importer stores a set)
//   --any-type  a bare number is a route in the USA too (the coder's require-type flag clear)
//   --synonyms  a synonym file instead of the set's
// Per text: `<text> -> 0x<code> "<prefix>" "<display text>"`, or `<text> -> refused`.
// Exit status 0, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/DQorUtil.h"
#include "link/LinkListCache.h"
#include "link/StreetNames.h"
#include "platform/fs/DeviceFiles.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"
#include "tools/dataset/ToolDataSet.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitUsage = 2;
constexpr int32_t kDefaultCountry = 1;
constexpr long kMaxCountry = 255;

struct Arguments {
    std::string set;
    std::string synonyms;
    int32_t country = kDefaultCountry;
    bool anyType = false;
    std::vector<std::string> texts;
};

int Usage() {
    std::fprintf(stderr, "usage: routecode [--set <data set folder>] [--country N] [--any-type] "
                         "[--synonyms <file>] <text>...\n");
    return kExitUsage;
}

bool ReadArguments(int argc, char** argv, Arguments* args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--set" && hasValue) {
            args->set = argv[++i];
        } else if (a == "--synonyms" && hasValue) {
            args->synonyms = argv[++i];
        } else if (a == "--country" && hasValue) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != 0 || n < 0 || n > kMaxCountry) return false;
            args->country = int32_t(n);
        } else if (a == "--any-type") {
            args->anyType = true;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            args->texts.push_back(a);
        }
    }
    return !args->texts.empty();
}

// The street-type words of the set, for the coder's street-type test.
LinkListCache* g_lists = nullptr;
int32_t StreetTypeOfSet(const char* word) {
    return StreetType_FindByWord(word, g_lists);
}

// The coder reads its synonyms by device path: the device root goes to the file's folder for the
// construction and back after it.
std::unique_ptr<region::RouteCoder> MakeCoder(const std::string& synonyms,
                                              const region::RegionTables* tables) {
    std::string devicePath;
    const std::string root = platform::fs::DeviceRoot();
    std::error_code ec;
    if (!synonyms.empty() && fs::is_regular_file(synonyms, ec)) {
        const fs::path file = fs::absolute(synonyms, ec);
        platform::fs::SetDeviceRoot(file.parent_path().string());
        devicePath = "\\" + file.filename().string();
    }
    auto coder = std::make_unique<region::RouteCoder>(devicePath.c_str(), tables, false);
    if (!devicePath.empty()) platform::fs::SetDeviceRoot(root);
    return coder;
}

void Print(const region::RouteCoder& coder, const Arguments& args) {
    for (const std::string& text : args.texts) {
        region::RouteNumber value;
        if (!coder.TextToCode(value, text.c_str(), args.country, !args.anyType)) {
            std::printf("%s -> refused\n", text.c_str());
            continue;
        }
        CNarrowString shown;
        coder.CodeToText(value, shown, args.country, nullptr);
        const std::string prefix(value.prefix, strnlen(value.prefix, region::kRoutePrefixBytes));
        std::printf("%s -> 0x%08X \"%s\" \"%s\"\n", text.c_str(), value.code, prefix.c_str(),
                    shown.GetBuffer() ? shown.GetBuffer() : "");
    }
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ReadArguments(argc, argv, &args)) return Usage();
    if (args.set.empty()) {
        DQorUtil::Instance().AddRef();
        Print(*MakeCoder(args.synonyms, nullptr), args);
        DQorUtil::Instance().Release();
        return 0;
    }
    const std::string dataFolder = ToolDataFolder(args.set);
    ToolDataSet data(dataFolder);
    region::RegionTables tables;
    tables.Load(region::RegionSettings::FromConfigStore());
    LinkListCache lists(&data.Registry());
    g_lists = &lists;
    // The set's info folder lies beside its region folders.
    fs::path folder = fs::path(dataFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    const std::string synonyms =
        !args.synonyms.empty()
            ? args.synonyms
            : (folder.parent_path().parent_path() / "info" / region::kRouteSynonymFile).string();
    std::unique_ptr<region::RouteCoder> coder = MakeCoder(synonyms, &tables);
    coder->streetTypeByWord = StreetTypeOfSet;
    Print(*coder, args);
    g_lists = nullptr;
    return 0;
}
