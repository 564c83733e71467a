// The font list "fontpath.txt", which users edit: any bytes as the list in a skin folder that also
// holds the usual fonts, read by the font search of a fresh font set. Whatever the list says, the set
// ends with a regular face (from the list or the usual file) and shows no message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include <sys/stat.h>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "grfxengine/FontSet.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

struct CountingBox final : MessageBoxHandler {
    int Show(const char16_t*, const char*, uint32_t) override {
        ++shown;
        return kAnswerOk;
    }
    void PostQuit(int) override {}
    int shown = 0;
};

struct Device {
    Device() {
        DQorUtil::Instance().AddRef();
        char pattern[] = "/tmp/font_list_fuzz.XXXXXX";
        root = mkdtemp(pattern);
        platform::fs::SetDeviceRoot(root);
        mkdir((root + "/skin").c_str(), 0755);
        mkdir((root + "/fonts").c_str(), 0755);
        mkdir((root + "/fonts/dir.ttf").c_str(), 0755);
        symlink((std::string(kDejaVu) + "DejaVuSans.ttf").c_str(), (root + "/skin/trovela.cia").c_str());
        symlink((std::string(kDejaVu) + "DejaVuSans-Bold.ttf").c_str(), (root + "/skin/trovela bold.cia").c_str());
        symlink((std::string(kDejaVu) + "DejaVuSansMono.ttf").c_str(), (root + "/fonts/a.ttf").c_str());
        symlink((std::string(kDejaVu) + "DejaVuSerif.ttf").c_str(), (root + "/fonts/b.ttf").c_str());
        ConfigDefaults::RegisterAll(defaults);
        store = std::make_unique<ConfigStore>(&defaults, "/");
        store->SetAutoSave(false);
        SetConfigStoreInstance(store.get());
        Config_SetUserString("Directories", "SkinDir", "/skin/");
        SetMessageBoxHandler(&box);
    }
    std::string root;
    ConfigDefaults::Tables defaults;
    std::unique_ptr<ConfigStore> store;
    CountingBox box;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Device* device = new Device;
    const std::string list = device->root + "/skin/fontpath.txt";
    FILE* out = std::fopen(list.c_str(), "wb");
    if (out == nullptr) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    FontSet* set = HeapNew<FontSet>(FontSet::kKey);
    if (set == nullptr) return 0;
    // Every path a list can name on this device either loads or leaves the list unapplied.
    if (set->RegularFace() == nullptr || device->box.shown != 0) std::abort();
    HeapDelete(set);
    return 0;
}
