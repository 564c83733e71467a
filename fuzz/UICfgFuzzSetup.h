// What the UI configuration fuzz targets share: a device folder of their own, settings that are never
// saved, message boxes that answer at once and a display stand-in of the given layout class.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/UIGraphics.h"

namespace uicfgfuzz {

class NoBoxes final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

// Answers the device folder made for the target `name`; call once per process.
inline std::string SetUp(const char* name, int32_t layoutClass = 0, int32_t scale64 = 64) {
    std::string t = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/" + name).c_str());
    DQorUtil::Instance().AddRef();
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "/");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    static NoBoxes boxes;
    SetMessageBoxHandler(&boxes);
    static FixedUIGraphics graphics(layoutClass, scale64);
    SetUIGraphics(&graphics);
    return folder;
}

} // namespace uicfgfuzz
