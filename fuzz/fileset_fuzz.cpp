// Feeds arbitrary bytes as a compressed file set to its reader: sizes that lie must neither crash it
// nor make it allocate what they claim, and nothing may be written outside the destination folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compress/api/PdsPack.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"

namespace {

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        std::string t = (std::filesystem::temp_directory_path() / "fileset-fuzz-XXXXXX").string();
        const std::filesystem::path folder(mkdtemp(t.data()));
        // The paths below are device paths in this folder.
        platform::fs::SetDeviceRoot(folder.string());
        // Every input logs its outcome. The program's folder (where the log files go) is a host folder
        // that does not exist, so the log files cannot be opened and nothing grows during the run.
        const std::filesystem::path program = folder.string() + "-program";
        SetProgramFileName((program / "absent" / "fileset-fuzz").c_str());
        return folder;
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
    Comp_DecompressFile("set.bin", "box\\out", &count, &total);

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
