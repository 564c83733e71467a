// The settings of a fuzz target or a benchmark: a temporary device folder and a store of its own over
// the built-in defaults, never saved and with logging off, so that the socket layer and the messenger
// never bring the configuration module up. Once per process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "platform/fs/DeviceFiles.h"

inline void UseOwnSettingsStore(const char* folderPrefix) {
    static const bool done = [&] {
        std::string t = (std::filesystem::temp_directory_path() / (std::string(folderPrefix) + "-XXXXXX")).string();
        platform::fs::SetDeviceRoot(mkdtemp(t.data()));
        static ConfigDefaults::Tables defaults;
        ConfigDefaults::RegisterAll(defaults);
        static ConfigStore store(&defaults, "/absent");
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        return true;
    }();
    (void)done;
}
