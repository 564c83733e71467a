// Feeds arbitrary bytes as a compressed file set to its reader: sizes that lie must neither crash it
// nor make it allocate what they claim, and nothing may be written outside the destination folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compress/api/PdsPack.h"

namespace {

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        std::string t = (std::filesystem::temp_directory_path() / "fileset-fuzz-XXXXXX").string();
        return std::filesystem::path(mkdtemp(t.data()));
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path set = Root() / "set.bin";
    const std::filesystem::path dest = Root() / "box" / "out";
    {
        std::ofstream out(set, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::create_directories(dest);
    uint32_t count = 0;
    uint32_t total = 0;
    Comp_DecompressFile(set.c_str(), dest.c_str(), &count, &total);

    for (const auto& e : std::filesystem::directory_iterator(Root() / "box")) {
        if (e.path() != dest) std::abort();
    }
    for (const auto& e : std::filesystem::directory_iterator(Root())) {
        if (e.path() != Root() / "box") std::abort();
    }
    std::error_code ec;
    std::filesystem::remove_all(dest, ec);
    return 0;
}
