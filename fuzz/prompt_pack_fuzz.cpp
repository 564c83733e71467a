// Pack indexes arrive with voice downloads and content updates. Any bytes as an index over a small
// data file must open without a fault; every name the walk indexed must then be found again and read
// within the data, from the data image and from the data file alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "language/PromptPack.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr uint32_t kDataBytes = 64;
constexpr uint32_t kRecordHeaderBytes = PromptPack::kRecordHeaderBytes;

const CWideString& Setup() {
    std::string t = (std::filesystem::temp_directory_path() / "prompt-pack-fuzz-XXXXXX").string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/prompt-pack-fuzz").c_str());
    DQorUtil::Instance().AddRef();
    std::ofstream data(folder + "/pack.dat", std::ios::binary);
    for (uint32_t i = 0; i < kDataBytes; ++i)
        data.put(char(i));
    static CWideString base;
    base.Assign(u"\\pack");
    return base;
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads every name the way the walk would take it; each read must come back whole or not at all.
void ReadEveryName(PromptPack& pack, const uint8_t* index, size_t size) {
    size_t at = 0;
    while (at + 4 <= size) {
        const uint32_t recordSize = ReadU32(index + at);
        if (recordSize == 0 || at + recordSize > size) break;
        if (recordSize > kRecordHeaderBytes) {
            const char* name = reinterpret_cast<const char*>(index + at + kRecordHeaderBytes);
            const size_t room = recordSize - kRecordHeaderBytes;
            if (std::memchr(name, 0, room) != nullptr) {
                if (pack.Find(name) == nullptr) __builtin_trap();
                PromptPackData bytes = pack.Read(name);
                if (bytes.bytes != nullptr) {
                    // The byte at data offset k holds k: a read must hold what lies in its range. A
                    // name indexed twice answers with its later record.
                    const PromptPack::Record* record = pack.Find(name);
                    if (bytes.length == 0 || bytes.length != record->length) __builtin_trap();
                    if (uint64_t(record->offset) + record->length > kDataBytes) __builtin_trap();
                    if (bytes.bytes[0] != uint8_t(record->offset)) __builtin_trap();
                    if (bytes.bytes[bytes.length - 1] != uint8_t(record->offset + bytes.length - 1))
                        __builtin_trap();
                }
                bytes.ReleaseBytes();
            }
        }
        at += recordSize;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CWideString& base = Setup();
    if (size > UINT32_MAX) return 0;
    for (bool noMemory : {false, true}) {
        PromptPack pack;
        if (!pack.OpenIndexImage(base, data, uint32_t(size), noMemory)) __builtin_trap();
        ReadEveryName(pack, data, size);
        pack.ReleaseData();
        ReadEveryName(pack, data, size);
    }
    return 0;
}
