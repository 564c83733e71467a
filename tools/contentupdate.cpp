// Runs the content-update client's downloads, unpacking and update check from the command line, as
// the content screens do.
//
// Usage: contentupdate --device <root> --endpoint <url> mapset <i>
//        contentupdate --device <root> --endpoint <url> download <url> <name> [--kind <k>]
//        contentupdate --device <root> [--endpoint <url>] resumable | resume | discard
//        contentupdate --device <root> [--kind <k>] unpack | newer
//        contentupdate --device <root> --endpoint <url> check | update
//        contentupdate pack <folder> <pack>
//
// The device is the host folder <root>: its settings in <root>/program, the save folder (LRGlobalSaveDir)
// <root>/save, the data root (RootDir) <root>/data with its info (LRInfoDir) and skin (SkinDir)
// folders. mapset: asks the store (WebStoreSettings endpoint) for the versions of map set <i> (the
// catalogue here holds the ids 0 to <i>, each named "Map set <id>") and downloads the first version
// with a URL; download: one file (kind 2, content updates, unless --kind names another); resumable:
// pairs the save folder's partial downloads and prints "resumable 0" or "resumable 1"; resume: queues
// the paired downloads again and runs them; discard: deletes every partial download. unpack: unpacks
// the waiting packs for the download kind (2 unless --kind names another); newer: deletes the waiting
// packs that are not newer than what is installed and prints "newer 0" or "newer 1"; check: the
// update check, then "update <type> <name> <installed> -> <offered>" for each item with an update;
// update: the check, then the download and unpacking of every item it found. pack: makes a pack of the
// host folder's files (their names relative to it), to make content for a store. Every application
// notification of the run is printed as "note <code> <parameter>". The data connection follows
// TROVELA_NETWORK as the program's does. Exit status 0 on success, 1 on failure, 2 on bad usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CHC/CHC.h"
#include "app/PortListLoader.h"
#include "compress/api/PdsPack.h"
#include "config/ConfigModule.h"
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
constexpr char kDataFolder[] = "data";
constexpr uint32_t kNamesGrowBy = 16;

int Usage() {
    std::fprintf(stderr, "usage: contentupdate --device <root> [--endpoint <url>] [--kind <k>] mapset <i> | "
                         "download <url> <name> | resumable | resume | discard | unpack | newer | check | "
                         "update\n       contentupdate pack <folder> <pack>\n");
    return kUsage;
}

std::mutex g_printLock;
bool g_failed = false;

int32_t PrintNote(uint32_t, CEventPayload* payload) {
    if (payload == nullptr || payload->kind != kPayloadAppEvent) return 1;
    const auto* note = static_cast<AppEventPayload*>(payload);
    std::lock_guard<std::mutex> guard(g_printLock);
    if (note->code == CQorHttp::kAppEventFailed || note->code == CQorHttp::kAppEventCancelled ||
        note->code == kOtaEventUnpackFailed || note->code == kOtaEventUnpackCancelled ||
        note->code == kOtaEventCheckFailed)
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

// The device path of a host path, over a device whose root is the host's root.
CWideString DevicePathOf(const std::filesystem::path& host) {
    std::string text = host.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    CWideString path;
    path.AssignNarrow(text.c_str());
    return path;
}

// Packs every file below folder (names relative to it, in name order) into pack.
int PackFolder(const std::string& folder, const std::string& pack) {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::absolute(folder, error);
    const std::filesystem::path target = std::filesystem::absolute(pack, error);
    if (!std::filesystem::is_directory(root)) {
        std::fprintf(stderr, "contentupdate: %s is no folder\n", folder.c_str());
        return kFailed;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root).generic_string());
    std::sort(files.begin(), files.end());
    platform::fs::SetDeviceRoot("/");
    DQorUtil::Instance().AddRef();
    OwnedPtrArray<CWideString> owned{kNamesGrowBy};
    CDynArray<CWideString*> names(kNamesGrowBy);
    for (const std::string& file : files) {
        CWideString name;
        name.AssignNarrow(file.c_str());
        owned.AppendCopy(&name);
        names.Append(owned.GetAt(owned.Count() - 1));
    }
    CWideString source = DevicePathOf(root);
    source.Append(u"\\");
    const int packed = Comp_PackFiles(source, names, DevicePathOf(target));
    DQorUtil::Instance().Release();
    std::printf("packed %zu files\n", files.size());
    return packed == 1 ? 0 : kFailed;
}

// Prints the items the last check marked, with the version the content version list offers.
void PrintUpdates(OTAData& client) {
    OwnedPtrArray<ContentItemRecord> updates{kNamesGrowBy};
    client.GetUpdatableContent(updates);
    std::lock_guard<std::mutex> guard(g_printLock);
    for (uint32_t i = 0; i < updates.Count(); ++i) {
        const ContentItemRecord* item = updates.GetAt(i);
        const int32_t at = FindContentItem(client.ContentList().versionList, *item);
        const ContentItemRecord* offered =
            at != kNotFound ? client.ContentList().versionList.GetAt(uint32_t(at)) : nullptr;
        auto text = [](const CWideString& t) { return t.GetNarrowText() ? t.GetNarrowText() : ""; };
        std::printf("update %s %s %s -> %s\n", text(item->contentType), text(item->contentName),
                    text(item->versionNumber), offered ? text(offered->versionNumber) : "?");
    }
    std::fflush(stdout);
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
        } else if ((a == "resumable" || a == "resume" || a == "discard" || a == "unpack" || a == "newer" ||
                    a == "check" || a == "update") &&
                   command.empty()) {
            command = a;
        } else if (a == "pack" && command.empty() && i + 2 < argc) {
            command = a;
            url = argv[++i];
            name = argv[++i];
        } else {
            return Usage();
        }
    }
    if (command == "pack") return PackFolder(url, name);
    const bool asksStore = command == "mapset" || command == "check" || command == "update";
    if (device.empty() || command.empty() || (asksStore && endpoint.empty())) return Usage();
    std::error_code error;
    const std::filesystem::path root = std::filesystem::absolute(device);
    std::filesystem::create_directories(root / kSettingsFolder, error);
    std::filesystem::create_directories(root / kSaveFolder, error);
    std::filesystem::create_directories(root / kDataFolder / "info", error);
    std::filesystem::create_directories(root / kDataFolder / "skin", error);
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
    // The data set's own search of the folders comes first: what is set here stays.
    ConfigModule::Instance().GetDataSetInfo();
    const std::pair<const char*, const char*> folders[] = {{kSaveFolderKey, "\\save\\"},
                                                           {"RootDir", "\\data\\"},
                                                           {kInfoFolderKey, "\\data\\info\\"},
                                                           {"SkinDir", "\\data\\skin\\"}};
    for (const auto& [key, folder] : folders) {
        CWideString path;
        path.AssignNarrow(folder);
        store->SetUserDirectory(key, path);
    }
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
        } else if (command == "unpack") {
            ok = started = client.StartUnpackThread(nullptr, int32_t(kind));
        } else if (command == "newer") {
            std::printf("newer %d\n", client.HasNewerPacks() ? 1 : 0);
        } else if (command == "check" || command == "update") {
            ok = client.StartCheckThread() && client.WaitForRun(platform::kInfinite);
            // As the screens do once the check has finished: its thread leaves the slot.
            client.ResetDownloadState();
            PrintUpdates(client);
            OwnedPtrArray<ContentItemRecord> updates{kNamesGrowBy};
            client.GetUpdatableContent(updates);
            if (ok && command == "update" && updates.Count() != 0) {
                client.QueueContentUpdates(updates, nullptr);
                client.WaitForRun(platform::kInfinite);
                ok = started = client.StartUnpackThread(nullptr, kDownloadContentUpdates);
            }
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
