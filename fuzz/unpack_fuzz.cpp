// Feeds arbitrary bytes as a PDS pack to the pack checker and the unpacker. Whatever the pack says,
// nothing may be written outside the destination folder. When the first byte is odd, the pack's last
// four bytes are set to its size, so the fuzzer can reach the entries behind the size check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compress/api/PdsPack.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/ProgressHandle.h"
#include "platform/fs/DeviceFiles.h"

namespace {

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        std::string t = (std::filesystem::temp_directory_path() / "unpack-fuzz-XXXXXX").string();
        const std::filesystem::path folder(mkdtemp(t.data()));
        // The paths below are device paths in this folder.
        platform::fs::SetDeviceRoot(folder.string());
        // Every input logs its outcome. The program's folder (where the log files go) is a host folder
        // that does not exist, so the log files cannot be opened and nothing grows during the run.
        const std::filesystem::path program = folder.string() + "-program";
        SetProgramFileName((program / "absent" / "unpack-fuzz").c_str());
        return folder;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path pack = Root() / "in.pds";
    const std::filesystem::path dest = Root() / "box" / "out";
    std::filesystem::create_directories(Root() / "box");
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0 && bytes.size() >= 4) {
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + i] = static_cast<char>(bytes.size() >> (8 * i));
    }
    {
        std::ofstream out(pack, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CWideString packPath;
    packPath.AssignNarrow("in.pds");
    CWideString destPath;
    destPath.AssignNarrow("box\\out");
    Comp_UnpackFiles(packPath, destPath, ProgressHandle());

    // Only the destination folder may have been written to.
    for (const auto& e : std::filesystem::directory_iterator(Root() / "box")) {
        if (e.path() != dest) std::abort();
    }
    for (const auto& e : std::filesystem::directory_iterator(Root())) {
        if (e.path() != pack && e.path() != Root() / "box") std::abort();
    }
    std::error_code ec;
    std::filesystem::remove(pack, ec);
    for (const auto& e : std::filesystem::directory_iterator(Root())) {
        if (e.path() != Root() / "box") std::abort();
    }
    std::filesystem::remove_all(dest, ec);
    return 0;
}
