// The settings of one liveclient run: the folder the user names (or a temporary one, removed at the
// end) as the user layer over the built-in defaults, installed as the program's store, with the device
// being the whole host file system. Made and destroyed on the main thread; the utility module stays
// referenced while it lives.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"

// The device path of a host folder when the device is the whole host file system.
std::string ClientDevicePath(const std::filesystem::path& host);

class ClientSettings {
public:
    ClientSettings() = default;
    ~ClientSettings();
    ClientSettings(const ClientSettings&) = delete;
    ClientSettings& operator=(const ClientSettings&) = delete;

    // False, with a message on standard error, when the folder is not one or no temporary one can be
    // made.
    bool Open(const std::string& folder);
    ConfigStore& Store() { return *m_store; }

private:
    std::string m_temporary;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};
