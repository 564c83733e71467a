// The "uiconfig" pack arrives with content updates. Any bytes as its index, over a small data file of
// documents, must open without a fault; every document the pack lists must then be found and parsed
// (or replaced by the error document) within the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "UICfgFuzzSetup.h"
#include "widgets/UICfgMgr.h"

namespace {

// Documents one after another; offsets in the index land anywhere in them.
constexpr const char kData[] = "[a]\n\"z\"=1\n[a\\b]\n\"text\"=\"~x\"\n"
                               "[this]\n\"rect\"=\"0 0 10 10\"\n[ErrorText]\n\"widget\"=\"label\"\n";

std::string Setup() {
    const std::string folder = uicfgfuzz::SetUp("uicfg-pack-fuzz");
    const std::string configFolder = folder + "/trovela/uiconfig";
    std::filesystem::create_directories(configFolder);
    std::ofstream(configFolder + "/uiconfig.dat", std::ios::binary).write(kData, sizeof kData - 1);
    return configFolder + "/uiconfig.inx";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string index = Setup();
    std::ofstream(index, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   std::streamsize(size));
    UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    OwnedPtrArray<CWideString> names(8);
    manager.ListPackedDocuments(names);
    for (uint32_t i = 0; i < names.Count(); ++i) {
        if (manager.FindDecl(*names.GetAt(i), false, true) == nullptr) __builtin_trap();
        CWideString child(*names.GetAt(i));
        child.Append(u"\\a\\b");
        manager.FindDecl(child, false, true);
    }
    UICfgMgr::SetInstance(nullptr);
    return 0;
}
