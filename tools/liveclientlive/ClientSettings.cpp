#include "tools/liveclientlive/ClientSettings.h"

#include <stdlib.h>

#include <cstdio>

#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"

std::string ClientDevicePath(const std::filesystem::path& host) {
    std::string path = std::filesystem::absolute(host).lexically_normal().string();
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool ClientSettings::Open(const std::string& folder) {
    std::string settings = folder;
    if (settings.empty()) {
        char name[] = "/tmp/liveclient-XXXXXX";
        if (mkdtemp(name) == nullptr) return false;
        m_temporary = settings = name;
    } else if (!std::filesystem::is_directory(settings)) {
        std::fprintf(stderr, "liveclient: no folder %s\n", settings.c_str());
        return false;
    }
    platform::fs::SetDeviceRoot("/");
    DQorUtil::Instance().AddRef();
    ConfigDefaults::RegisterAll(m_defaults);
    m_store = std::make_unique<ConfigStore>(&m_defaults, ClientDevicePath(settings).c_str());
    InstallConfigStoreIfNone(m_store.get());
    return true;
}

ClientSettings::~ClientSettings() {
    if (m_store) {
        UninstallConfigStore(m_store.get());
        m_store.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        DQorUtil::Instance().Release();
    }
    if (!m_temporary.empty()) std::filesystem::remove_all(m_temporary);
}
