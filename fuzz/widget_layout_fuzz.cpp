// Declarations come from documents: any bytes parsed as a document must build a tree of labels under
// a fixed root and lay it out without a fault; every pass ends within its limits and every rectangle
// stays 16-bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"
#include "widgets/WidgetHost.h"

namespace {

class NoBoxes final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

UICfgMgr& Setup() {
    std::string t = (std::filesystem::temp_directory_path() / "widget-layout-fuzz-XXXXXX").string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/widget-layout-fuzz").c_str());
    DQorUtil::Instance().AddRef();
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "/");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    static NoBoxes boxes;
    SetMessageBoxHandler(&boxes);
    static FixedUIGraphics graphics(0, 80);
    SetUIGraphics(&graphics);
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    static StandInHost host;
    SetWidgetHost(&host);
    return manager;
}

// The geometry operations of every widget of the tree.
void Walk(QorWidget* widget, uint32_t depth) {
    if (depth > 64) return;
    widget->GetRect();
    widget->ToRootPoint(WidgetPoint{1, 1});
    widget->ClipToVisible(ShortRect{0, 0, 10, 10});
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i)
        if (QorWidget* child = widget->Child(i)) Walk(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    StandInHost& host = *static_cast<StandInHost*>(GetWidgetHost());
    CWideString name;
    name.Assign(u"fuzz");
    manager.ParseDocument(name, data, size, false);
    host.MakeRoot(240, 320);
    QorWidget* tree = host.BuildUnderRoot(name, true);
    if (tree != nullptr) {
        Walk(tree, 0);
        tree->MirrorLayout();
        tree->LayoutChildren();
    }
    host.Reset();
    manager.FreeAllDecls();
    return 0;
}
