// Image-pack indexes come from skins, region downloads and add-ons. Any index bytes must walk to an
// end, and every record's lookup and data read must stay inside the files, over a small data file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/ImagePack.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr size_t kDataBytes = 64;

bool WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A device root of its own with the data file in it, made once.
const std::string& Root() {
    static const std::string root = [] {
        char folder[] = "/tmp/image_pack_fuzz.XXXXXX";
        std::string made = mkdtemp(folder) ? folder : "/tmp";
        uint8_t data[kDataBytes];
        for (size_t i = 0; i < kDataBytes; ++i)
            data[i] = uint8_t(i);
        WriteFile(made + "/p.dat", data, sizeof data);
        platform::fs::SetDeviceRoot(made);
        DQorUtil::Instance().AddRef();
        return made;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!WriteFile(Root() + "/p.inx", data, size)) return 0;
    CWideString base;
    base.AssignNarrow("\\p");
    ImagePack pack(base);
    pack.ForEachRecord(
        [](const PackIndexRecord& record, void* context) {
            auto* p = static_cast<ImagePack*>(context);
            if (p->Find(record) == nullptr) std::abort(); // every listed record is found under its own key
            const uint8_t* bytes = p->ReadData(record.dataOffset, record.dataLength);
            if (bytes != nullptr && uint64_t(record.dataOffset) + record.dataLength > kDataBytes) std::abort();
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; bytes != nullptr && i < record.dataLength; ++i)
                sum = uint8_t(sum + bytes[i]);
            p->FreeData(bytes);
        },
        &pack);
    return 0;
}
