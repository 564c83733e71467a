// What the UI benchmarks share: settings that are never saved, a display stand-in and a document
// manager over an empty device folder of their own, all released in the reverse order.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace bench {

struct UICfgRig {
    explicit UICfgRig(const char* name) {
        DQorUtil::Instance().AddRef();
        dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        platform::fs::SetDeviceRoot(dir.string());
        ConfigDefaults::RegisterAll(defaults);
        store = std::make_unique<ConfigStore>(&defaults, "/");
        store->SetAutoSave(false);
        SetConfigStoreInstance(store.get());
        SetUIGraphics(&graphics);
        manager = std::make_unique<UICfgMgr>();
        UICfgMgr::SetInstance(manager.get());
    }
    ~UICfgRig() {
        UICfgMgr::SetInstance(nullptr);
        manager.reset();
        SetUIGraphics(nullptr);
        SetConfigStoreInstance(nullptr);
        store.reset();
        ConfigDefaults::DestroyAll(defaults);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    UICfgRig(const UICfgRig&) = delete;
    UICfgRig& operator=(const UICfgRig&) = delete;

    std::filesystem::path dir;
    ConfigDefaults::Tables defaults;
    std::unique_ptr<ConfigStore> store;
    FixedUIGraphics graphics;
    std::unique_ptr<UICfgMgr> manager;
};

} // namespace bench
