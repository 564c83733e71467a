// Builds a declared widget tree under a root of the given size, lays it out, and prints each widget's
// name, kind and rectangle (in its parent's frame) with every layout report, from the documents on a
// device folder (`content install` writes them; content/ui/error.cfg is a first sample, reached under
// any missing name).
//
// Usage: uishow <device root> <declaration> <width> <height> --tree
// The device's settings are read but nothing is written to them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/ConfigHelper.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"
#include "widgets/WidgetHost.h"

namespace {

constexpr const char* kProgramFolder = "/";

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s <device root> <declaration> <width> <height> --tree\n", program);
    return 2;
}

class PrintReports final : public UIConfigErrorObserver {
public:
    void OnUIConfigError(const char* text) override { std::printf("report: %s\n", text); }
};

void PrintTree(QorWidget* widget, int depth) {
    const ShortRect r = widget->GetRect();
    std::printf("%*s%s kind %d (%d, %d, %d, %d)%s\n", depth * 2, "", widget->Name().GetNarrowText(), widget->Kind(),
                r.left, r.top, r.right, r.bottom, widget->TestState(WidgetState::kVisible, false) ? "" : " hidden");
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i)
        if (QorWidget* child = widget->Child(i)) PrintTree(child, depth + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6 || std::strcmp(argv[5], "--tree") != 0) return Usage(argv[0]);
    const int32_t width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        FixedUIGraphics graphics;
        SetUIGraphics(&graphics);
        PrintReports reports;
        SetUIConfigErrorObserver(&reports);
        {
            UICfgMgr manager;
            UICfgMgr::SetInstance(&manager);
            StandInHost host;
            SetWidgetHost(&host);
            host.MakeRoot(width, height);
            CWideString path;
            path.AssignNarrow(argv[2]);
            host.BuildUnderRoot(path, true);
            PrintTree(host.root, 0);
            host.Reset();
            SetWidgetHost(nullptr);
            UICfgMgr::SetInstance(nullptr);
        }
        SetUIConfigErrorObserver(nullptr);
        SetUIGraphics(nullptr);
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return 0;
}
