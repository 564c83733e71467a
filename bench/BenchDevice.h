// A benchmark's own device: a fresh temporary folder as the device, a program file that stands
// nowhere (so nothing beside a real program is read), and the settings store of that program's folder,
// made the process's store and never saved.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"

struct BenchDevice {
    // name: the benchmark's, for the folder and the program file.
    explicit BenchDevice(const std::string& name) {
        std::string t = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        folder = mkdtemp(t.data());
        platform::fs::SetDeviceRoot(folder);
        SetProgramFileName((folder + "-program/absent/" + name).c_str());
        DQorUtil::Instance().AddRef();
        ConfigDefaults::RegisterAll(defaults);
        char directory[1024];
        GetProgramDirectory(nullptr, directory, sizeof directory);
        store = std::make_unique<ConfigStore>(&defaults, directory);
        store->SetAutoSave(false);
        SetConfigStoreInstance(store.get());
    }
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    std::string folder;
    ConfigDefaults::Tables defaults;
    std::unique_ptr<ConfigStore> store;
};
