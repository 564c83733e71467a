// `content install <content folder> <device root> [--loose]`: writes the project's content into a device
// folder (ContentInstall.h); --loose leaves the UI documents as loose files instead of packing them. The speech folder is the one the device's settings name, read from the layer
// files at the device root; nothing is written to them.
#include <cstdio>
#include <cstring>

#include "ContentInstall.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kProgramFolder = "/";

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s install <content folder> <device root> [--loose]\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const bool loose = argc == 5 && std::strcmp(argv[4], "--loose") == 0;
    if ((argc != 4 && !loose) || std::strcmp(argv[1], "install") != 0) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[3]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int32_t result;
    content::InstallReport report;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        result = content::InstallContent(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallPrompts(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallSounds(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallEngine(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallUIConfig(argv[2], store, loose, &report);
        if (result == content::kInstallOk) result = content::InstallAddons(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallInfoFiles(argv[2], store, &report);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    if (result != content::kInstallOk) {
        std::fprintf(stderr, "content install failed: %s\n", report.problem.c_str());
        return 1;
    }
    std::printf("%d language files, %d voices with %d prompts, %d sounds, %d lingware files, %d UI documents, "
                "%d add-on files and %d info texts installed\n",
                report.languageFiles, report.voices, report.prompts, report.sounds, report.lingware,
                report.uiDocuments, report.addonFiles, report.infoFiles);
    return 0;
}
