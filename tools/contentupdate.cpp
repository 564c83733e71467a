// Runs the content-update client's downloads from the command line, as the content screens do.
//
// Usage: contentupdate --device <root> --endpoint <url> mapset <i>
//        contentupdate --device <root> --endpoint <url> download <url> <name> [--kind <k>]
//        contentupdate --device <root> [--endpoint <url>] resumable | resume | discard
//
// The device is the host folder <root>: its settings in <root>/program, the save folder (LRGlobalSaveDir)
// <root>/save. mapset: asks the store (WebStoreSettings endpoint) for the versions of map set <i> (the
// catalogue here holds the ids 0 to <i>, each named "Map set <id>") and downloads the first version
// with a URL; download: one file (kind 2, content updates, unless --kind names another); resumable:
// pairs the save folder's partial downloads and prints "resumable 0" or "resumable 1"; resume: queues
// the paired downloads again and runs them; discard: deletes every partial download. Every
// application notification of the run is printed as "note <code> <parameter>". The data connection
// follows TROVELA_NETWORK as the program's does. Exit status 0 on success, 1 on failure, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/CHC/CHC.h"
#include "app/PortListLoader.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "data/MapSetCatalogue.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "qorapp/WebStoreClient.h"
#include "qorapp/qorotadata/OTAData.h"

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;
constexpr char kSettingsFolder[] = "program";
constexpr char kSaveFolder[] = "save";

int Usage() {
    std::fprintf(stderr, "usage: contentupdate --device <root> --endpoint <url> mapset <i> | download <url> "
                         "<name> [--kind <k>] | resumable | resume | discard\n");
    return kUsage;
}

std::mutex g_printLock;
bool g_failed = false;

int32_t PrintNote(uint32_t, CEventPayload* payload) {
    if (payload == nullptr || payload->kind != kPayloadAppEvent) return 1;
    const auto* note = static_cast<AppEventPayload*>(payload);
    std::lock_guard<std::mutex> guard(g_printLock);
    if (note->code == CQorHttp::kAppEventFailed || note->code == CQorHttp::kAppEventCancelled)
        g_failed = true;
    std::printf("note %u %d\n", note->code, int32_t(note->param));
    std::fflush(stdout);
    return 1;
}

// Whole decimal text within [low, high].
bool ReadNumber(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < low || value > high) return false;
    *out = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string device, endpoint, command, url, name;
    long index = 0, kind = kDownloadContentUpdates;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--device" && value) {
            device = argv[++i];
        } else if (a == "--endpoint" && value) {
            endpoint = argv[++i];
        } else if (a == "--kind" && value) {
            if (!ReadNumber(argv[++i], kDownloadMapSet, kDownloadVoiceOnly, &kind)) return Usage();
        } else if (a == "mapset" && command.empty() && value) {
            command = a;
            if (!ReadNumber(argv[++i], 0, 0x7FFF, &index)) return Usage();
        } else if (a == "download" && command.empty() && i + 2 < argc) {
            command = a;
            url = argv[++i];
            name = argv[++i];
        } else if ((a == "resumable" || a == "resume" || a == "discard") && command.empty()) {
            command = a;
        } else {
            return Usage();
        }
    }
    if (device.empty() || command.empty() || (command == "mapset" && endpoint.empty())) return Usage();
    std::error_code error;
    const std::filesystem::path root = std::filesystem::absolute(device);
    std::filesystem::create_directories(root / kSettingsFolder, error);
    std::filesystem::create_directories(root / kSaveFolder, error);
    if (!std::filesystem::is_directory(root / kSaveFolder)) {
        std::fprintf(stderr, "contentupdate: cannot use %s\n", device.c_str());
        return kFailed;
    }

    platform::fs::SetDeviceRoot(root.string());
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    auto store = std::make_unique<ConfigStore>(&defaults, "\\program");
    InstallConfigStoreIfNone(store.get());
    CHC::Instance().AddRef();
    PortListLoader_Load();
    CWideString saveFolder;
    saveFolder.AssignNarrow("\\save\\");
    store->SetUserDirectory(kSaveFolderKey, saveFolder);
    if (!endpoint.empty()) Config_SetUserString(kStoreSettingsSection, kSoapEndpointUrlKey, endpoint.c_str());
    GetEventBus()->SetAppHook(&PrintNote);

    bool ok = true;
    {
        OTAData client;
        bool started = false;
        if (command == "resumable") {
            std::printf("resumable %d\n", OTAData::HasResumableDownloads() ? 1 : 0);
        } else if (command == "discard") {
            OTAData::DiscardPartialDownloads();
        } else if (command == "resume") {
            client.ResumeDownloads(nullptr);
            started = client.DownloadKind() != kDownloadIdle;
        } else if (command == "download") {
            CWideString wideUrl, wideName;
            wideUrl.AssignNarrow(url.c_str());
            wideName.AssignNarrow(name.c_str());
            client.QueueDownload(wideUrl, wideName);
            ok = started = client.StartDownloadThread(nullptr, int32_t(kind));
        } else {
            MapSetCatalogue& catalogue = Data_GetMapSets();
            for (long id = 0; id <= index; ++id)
                catalogue.entries.push_back({"Map set " + std::to_string(id), "", 0, 0, uint16_t(id)});
            ok = client.QueueMapSetDownload(int32_t(index));
            std::printf("mapset result %d\n", client.MapSetResult());
            if (ok) ok = started = client.StartDownloadThread(nullptr, kDownloadMapSet);
        }
        if (started) client.WaitForRun(platform::kInfinite);
        std::fflush(stdout);
    }
    GetEventBus()->SetAppHook(nullptr);

    CHC_Reset();
    CHC::Instance().Release();
    UninstallConfigStore(store.get());
    store.reset();
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    std::lock_guard<std::mutex> guard(g_printLock);
    return ok && !g_failed ? 0 : kFailed;
}
