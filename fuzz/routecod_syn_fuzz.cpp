// The synonym file of the route-number coder comes with downloaded map data. Any bytes must read
// without a fault; the coder's tables must stay sorted with every index inside its built-in list and
// no token twice; and any value must turn into a terminated text of at most 1023 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "region/RouteCoder.h"

using namespace region;

namespace {

constexpr size_t kMaxText = 1023;

std::string Setup() {
    std::string t = (std::filesystem::temp_directory_path() / "routecod-fuzz-XXXXXX").string();
    std::string folder = mkdtemp(t.data());
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/routecod-fuzz").c_str());
    DQorUtil::Instance().AddRef();
    return folder;
}

void CheckTable(const RouteTokenTable& table, int32_t count) {
    for (uint32_t i = 0; i < table.Count(); ++i) {
        const RouteToken* token = table.GetAt(i);
        if (token == nullptr || token->index < 0 || token->index >= count) __builtin_trap();
        if (i > 0 && std::strcmp(table.GetAt(i - 1)->text.GetBuffer(), token->text.GetBuffer()) > 0)
            __builtin_trap();
        for (uint32_t j = 0; j < i; ++j) {
            const RouteToken* other = table.GetAt(j);
            if (other->index == token->index && other->text.Equals(token->text) &&
                other->shortText.Equals(token->shortText))
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = Setup();
    FILE* file = std::fopen((folder + "/routecod.syn").c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    RouteCoder coder("\\routecod.syn", nullptr, false);
    CheckTable(coder.routeTypes, RouteCoder::kRouteTypeCount);
    CheckTable(coder.directions, RouteCoder::kDirectionCount);
    CheckTable(coder.suffixes, RouteCoder::kSuffixCount);

    // Values from the input's first bytes, shown in the countries with rules of their own.
    RouteNumber value;
    if (size >= 8) {
        std::memcpy(value.prefix, data, 4);
        value.code =
            uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    }
    std::string extra(reinterpret_cast<const char*>(data), size < 2000 ? size : 2000);
    for (int32_t country : {0, 137, 173, 224}) {
        for (const char* text : {static_cast<const char*>(nullptr), extra.c_str()}) {
            CNarrowString out;
            coder.CodeToText(value, out, country, text);
            if (out.GetLength() > kMaxText || std::strlen(out.GetBuffer()) != out.GetLength())
                __builtin_trap();
        }
    }
    return 0;
}
