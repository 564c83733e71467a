// The "uiconfig" pack arrives with content updates. Any bytes as its index, over a small data file of
// documents, must open without a fault; every document the pack lists must then be found and parsed
// (or replaced by the error document) within the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace {

// Documents one after another; offsets in the index land anywhere in them.
constexpr const char kData[] = "[a]\n\"z\"=1\n[a\\b]\n\"text\"=\"~x\"\n"
                               "[this]\n\"rect\"=\"0 0 10 10\"\n[ErrorText]\n\"widget\"=\"label\"\n";

class NoBoxes final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

std::string Setup() {
    std::string t = (std::filesystem::temp_directory_path() / "uicfg-pack-fuzz-XXXXXX").string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/uicfg-pack-fuzz").c_str());
    DQorUtil::Instance().AddRef();
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "/");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    static NoBoxes boxes;
    SetMessageBoxHandler(&boxes);
    static FixedUIGraphics graphics;
    SetUIGraphics(&graphics);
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
