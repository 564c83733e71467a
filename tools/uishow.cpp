// Shows a declared screen from the documents on a device folder (`content install` writes them;
// content/ui/error.cfg is a first sample, reached under any missing name), with every report printed.
//
// Usage: uishow <device root> <declaration> <width> <height> --tree
//        uishow <device root> <declaration> <width> <height> --png <file>
// --tree builds the declaration as a plain container under a GUI root of that size that draws nowhere,
// lays it out and prints each widget's name, kind and rectangle (in its parent's frame). --png opens the
// graphics engine's display headless on a window of that size, shows the declaration as a dialog
// through the GUI root's ShowDialog, runs one paint cycle and writes the root's drawing surface.
// The device's settings are read but nothing is written to them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/display/Panel.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace {

constexpr const char* kProgramFolder = "/";
// Room beyond four bytes a pixel for the PNG's headers and an incompressible picture.
constexpr size_t kPngSlackBytes = 65536;

namespace win = platform::window;

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s <device root> <declaration> <width> <height> --tree\n"
                 "       %s <device root> <declaration> <width> <height> --png <file>\n",
                 program, program);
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

int ShowTree(const CWideString& path, int32_t width, int32_t height) {
    FixedUIGraphics graphics;
    SetUIGraphics(&graphics);
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    root->SetRect(0, 0, width, height);
    root->Initialize();
    BuildPlainWidget(path, root, true);
    PrintTree(root, 0);
    HeapDelete(root);
    SetUIGraphics(nullptr);
    return 0;
}

// The surface as PNG at a path of this machine (not of the device).
bool WriteHostPng(Surface& surface, const char* out) {
    std::vector<uint8_t> png(size_t(surface.GetWidth()) * size_t(surface.GetHeight()) * 4 + kPngSlackBytes);
    uint32_t length = uint32_t(png.size());
    if (surface.SavePngToMemory(png.data(), &length) != 1) return false;
    FILE* file = std::fopen(out, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

// Without fonts in the device's skin the fonts of the skin beside this program are taken (for this run
// only), so that captions can be measured and drawn.
void FindFonts() {
    ConfigStore* store = GetConfigStore();
    char skin[512];
    std::string host;
    if (store == nullptr || store->GetDirectory("SkinDir", skin, sizeof skin, true) != 1) return;
    const std::string font = std::string(skin) + "trovela.cia";
    if (platform::fs::ToHostPath(font.c_str(), &host) && access(host.c_str(), R_OK) == 0) return;
    const std::string programSkin = platform::fs::ProgramDevicePath() + "\\skin\\";
    Config_SetUserString("Directories", "SkinDir", programSkin.c_str());
}

// The engine's display, headless, on a window of the size; the dialog painted once and written.
int ShowPng(const CWideString& path, int32_t width, int32_t height, const char* out) {
    setenv(win::kHeadlessVariable, "1", 0);
    platform::display::PanelConfig panel;
    panel.width = width;
    panel.height = height;
    if (!platform::display::SetPanel(panel)) {
        std::fprintf(stderr, "uishow: no panel of %d x %d\n", width, height);
        return 1;
    }
    FindFonts();
    GrfxEngineModule::Instance().AddRef();
    const win::HWND window = win::CreateWindowObject(win::WindowRect{0, 0, width, height});
    win::ShowWindowObject(window, true);
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    int result = 1;
    if (manager != nullptr && manager->OpenDisplay(window, nullptr, 0) == 0) {
        GuiRoot* root = HeapNew<GuiRoot>(manager);
        root->Initialize();
        BindBaseUIHandlers(root, false);
        QorWidget* dialog = root->ShowDialog(path, true);
        if (dialog != nullptr) PrintTree(dialog, 0);
        root->SetForceRepaint(true);
        root->UpdateScreen();
        root->FlushDeletions();
        Surface* surface = root->DrawingSurface();
        if (dialog == nullptr) {
            std::fprintf(stderr, "uishow: no dialog could be made\n");
        } else if (surface == nullptr || !WriteHostPng(*surface, out)) {
            std::fprintf(stderr, "uishow: %s cannot be written\n", out);
        } else {
            std::printf("%s: %d x %d\n", out, surface->GetWidth(), surface->GetHeight());
            result = 0;
        }
        HeapDelete(root);
        manager->CloseDisplay();
    } else {
        std::fprintf(stderr, "uishow: the display does not open\n");
    }
    win::DestroyWindowObject(window);
    GrfxEngineModule::Instance().Release();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const bool tree = argc == 6 && std::strcmp(argv[5], "--tree") == 0;
    const bool png = argc == 7 && std::strcmp(argv[5], "--png") == 0;
    if (!tree && !png) return Usage(argv[0]);
    const int32_t width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int result = 0;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        PrintReports reports;
        SetUIConfigErrorObserver(&reports);
        {
            UICfgMgr manager;
            UICfgMgr::SetInstance(&manager);
            CWideString path;
            path.AssignNarrow(argv[2]);
            result = tree ? ShowTree(path, width, height) : ShowPng(path, width, height, argv[6]);
            UICfgMgr::SetInstance(nullptr);
        }
        SetUIConfigErrorObserver(nullptr);
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return result;
}
