// GUI draw-style files come from the device: any bytes, cut at each 0x1E into the seven files (guidraw,
// guipen, guibrush, guitext, guirect, guilayout, guixform, in that order), must let the sheet build
// every style, pen, ... the files name and "default", whatever the inheritance chains, marks and
// numbers, without a fault. Each run reads the files through a store of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/CfgTree.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/GuiDrawStyle.h"

namespace {

constexpr char kFileSeparator = 0x1E;
constexpr const char* kKinds[] = {"guidraw", "guipen", "guibrush", "guitext", "guirect", "guilayout", "guixform"};
constexpr uint32_t kMaxTransforms = 4096;

struct Setup {
    Setup() {
        std::string t = (std::filesystem::temp_directory_path() / "draw-style-fuzz-XXXXXX").string();
        folder = mkdtemp(t.data());
        platform::fs::SetDeviceRoot(folder);
        DQorUtil::Instance().AddRef();
        ConfigDefaults::RegisterAll(defaults);
    }
    std::string folder;
    ConfigDefaults::Tables defaults;
};

// Every section name of the kind's file, asked for through the lookup.
template <class Find> void AskAll(ConfigStore& store, const char* kind, Find find) {
    CWideString name;
    name.AssignNarrow("default");
    find(name);
    for (const CfgSection* s = store.FirstSubsection(kind, CfgTree::kFileCfg); s != nullptr; s = s->next) {
        if (s->name == nullptr) continue;
        name.AssignNarrow(s->name);
        find(name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (const char* kind : kKinds) {
        const size_t end = std::min(bytes.find(kFileSeparator, at), bytes.size());
        std::ofstream(setup.folder + "/" + kind + ".cfg", std::ios::binary | std::ios::trunc)
            << (at < bytes.size() ? bytes.substr(at, end - at) : std::string());
        at = end < bytes.size() ? end + 1 : bytes.size();
    }
    ConfigStore store(&setup.defaults, "/");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    {
        GuiDrawStyleSheet sheet(nullptr);
        AskAll(store, "guidraw", [&](const CWideString& n) {
            if (const GuiDrawStyle* style = sheet.FindStyle(n)) {
                if (style->transforms.Count() > kMaxTransforms) std::abort();
                DescribeDrawStyle(n, style);
            }
        });
        AskAll(store, "guipen", [&](const CWideString& n) { sheet.FindPen(n); });
        AskAll(store, "guibrush", [&](const CWideString& n) { sheet.FindBrush(n); });
        AskAll(store, "guitext", [&](const CWideString& n) { sheet.FindTextStyle(n); });
        AskAll(store, "guirect", [&](const CWideString& n) { sheet.FindRect(n); });
        AskAll(store, "guilayout", [&](const CWideString& n) { sheet.FindLayout(n); });
        AskAll(store, "guixform", [&](const CWideString& n) { sheet.FindTransform(n); });
    }
    SetConfigStoreInstance(nullptr);
    return 0;
}
