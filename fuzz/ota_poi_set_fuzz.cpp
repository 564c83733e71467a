// The over-the-air POI set reads the live server's replies and the device's category and override
// files. The input is cut into a reply (stamped with the request's id and number, so the set reads
// it), a category file and an override file; the set is made over the files and searched once: it may
// hold no more places than the reply's bytes carry, and every place it hands out reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgOptions.h"
#include "msg/SdkCore.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/OTAPOISet.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "qorapp/qorlivemain/live/LiveModule.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The server: every place request is answered with the reply of the input.
class AnsweringPort final : public MessengerPort {
public:
    const Bytes* reply = nullptr;
    int Send(const uint8_t* m, uint32_t n, int32_t) override {
        if (reply == nullptr || n < 24 || MsgId(m) != MSG_ID_CreatePoiList) return 1;
        Bytes answer = *reply;
        if (answer.size() >= 4) msgwire::PutU32(answer.data(), MSG_ID_PoiList);
        if (answer.size() >= 14) answer[13] = 0;
        if (answer.size() >= 20) std::memcpy(answer.data() + 16, m + 20, 4);
        MsgOptions* options = SdkCore::GetOptions();
        MsgOptions::Dispatch(options ? options->Find(MSG_ID_PoiList) : nullptr, answer.data(),
                             uint32_t(answer.size()));
        return 1;
    }
    int SendOnConnection(int32_t, const uint8_t*, uint32_t) override { return 0; }
    bool ListensForSockets() override { return false; }
    uint32_t ConnectionFlags() override { return 0; }
    void DropAllConnections() override {}
    bool CloseConnection(int32_t) override { return false; }
};

std::string g_root;

AnsweringPort* Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "ota-set-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    g_root = folder;
    std::filesystem::create_directories(folder + "/info");
    std::filesystem::create_directories(folder + "/save");
    platform::fs::SetDeviceRoot(folder);
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    Config_SetUserString("Directories", "LRInfoDir", "\\info");
    Config_SetUserString("Directories", "LRSaveDir", "\\save");
    Config_SetUserInt("User Settings", "OTADataRegion", 3);
    LiveModule::Instance().AddRef();
    LiveModule::SetReplyWaitMs(1);
    auto* port = new AnsweringPort;
    SdkCore::SetMessenger(port);
    return port;
}

void Write(const std::string& path, const uint8_t* data, size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AnsweringPort* port = Setup();
    // Two length bytes each for the reply and the category file; the rest is the override file.
    if (size < 4) return 0;
    const size_t replyBytes = std::min<size_t>(size - 4, size_t(data[0] | data[1] << 8));
    const size_t typBytes = std::min<size_t>(size - 4 - replyBytes, size_t(data[2] | data[3] << 8));
    const Bytes reply(data + 4, data + 4 + replyBytes);
    Write(g_root + "/info/davod_poi_EU.typ2", data + 4 + replyBytes, typBytes);
    const size_t usrAt = 4 + replyBytes + typBytes;
    Write(g_root + "/save/poi_OTA.usr", data + usrAt, size - usrAt);

    POISetManager manager;
    CWideString name;
    name.Assign(u"OTA");
    OTAPOISet set(name, 0, &manager);
    port->reply = &reply;
    CDynArray<uint32_t> areas(1);
    areas.Append(uint32_t(kPOIWholeSetArea));
    POISearchParams params;
    params.centreX = 7424000;
    params.centreY = 43731000;
    params.radius = 3;
    POIRecordList<POIRecord> found(8);
    POISearchRequest request;
    request.results = &found;
    request.areas = &areas;
    request.params = &params;
    set.SearchFull(&request);
    port->reply = nullptr;
    // An entry takes at least 20 bytes after the 24 of the header.
    const uint32_t most = replyBytes > kPoiListHeadBytes ? uint32_t(replyBytes - kPoiListHeadBytes) / 20 : 0;
    if (uint32_t(set.GetPOICount()) > most || found.Count() != uint32_t(set.GetPOICount())) std::abort();
    for (int32_t i = 0; i < set.GetPOICount(); ++i) {
        POIRecord read(i, 0);
        if (set.FillPOI(read, 1) != 1) std::abort();
    }
    return 0;
}
