// Prints what the UI configuration manager finds for a declaration path on a device folder (the
// documents `content install` writes): the declaration's path, parent and children, and each stored
// key with its type and the value the getters answer after the layout-class variant search.
//
// Usage: uicfg <device root> <path> [--class N]
//        uicfg <device root> --list
//        uicfg <device root> --functions
//        uicfg <device root> --stand-ins
//        uicfg <device root> --drawstyle <name>
// --functions prints, one a line, every UI function name the installed documents name (for an event
// of a widget, a dialog, a list's source or a wizard) that the handler registry does not know;
// --stand-ins the registry's names whose owner has not handed its function over in this program.
// --drawstyle prints the GUI draw style of that name as the sheet resolves it from the device's
// draw-style files (guidraw.cfg, guipen.cfg, ... at the device root, the program's folder): one line,
// "drawstyle <name> pen ... final 0x<flags>" (DescribeDrawStyle), and answers 1 when it cannot be built.
// The device's settings are read but nothing is written to them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawStyle.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace {

constexpr const char* kProgramFolder = "/";

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s <device root> <path> [--class N] | --list | --functions | --stand-ins | --drawstyle <name>\n",
                 program);
    return 2;
}

std::string Text(const CWideString& text) {
    return text.GetNarrowText();
}

// Reports go to standard error as they come, whatever the device's setting.
class PrintReports final : public UIConfigErrorObserver {
public:
    void OnUIConfigError(const char* text) override { std::fprintf(stderr, "report: %s\n", text); }
};

void PrintDecl(UICfgMgr& manager, UICfgDecl* decl) {
    std::printf("path: %s\n", Text(decl->Path()).c_str());
    std::printf("parent: %s\n", decl->Parent() ? Text(decl->Parent()->Path()).c_str() : "(none)");
    for (uint32_t i = 0; i < decl->ChildCount(); ++i)
        std::printf("child: %s\n", Text(decl->Child(i)->Name()).c_str());
    // Each key once, with what the getters answer for it.
    std::set<uint16_t> shown;
    static const CWideString kNone;
    for (uint32_t i = 0; i < decl->StringCount(); ++i) {
        const uint16_t id = decl->StringAt(i)->key;
        if (!shown.insert(id).second) continue;
        const CWideString key = manager.KeyName(id);
        std::printf("string %s = \"%s\"\n", Text(key).c_str(), Text(decl->GetString(key, kNone)).c_str());
    }
    shown.clear();
    for (uint32_t i = 0; i < decl->IntCount(); ++i) {
        const uint16_t id = decl->IntAt(i)->key;
        if (!shown.insert(id).second) continue;
        const CWideString key = manager.KeyName(id);
        std::printf("int %s = %d\n", Text(key).c_str(), decl->GetInt(key, 0));
    }
}

// The keys whose values name UI functions.
const char16_t* const kFunctionKeys[] = {
    u"onclick",
    u"onfocus",
    u"onshow",
    u"onload",
    u"onrefresh",
    u"onunload",
    u"sp_softkey1func",
    u"sp_softkey2func",
    u"sp_backarrowfunc",
    u"menukeyfunc",
    u"data_source_index_event",
    u"data_source_update_event",
    u"on_page_change",
    u"onleave",
    u"on_text_change",
    u"onpaste",
    u"popup_msg_event",
    u"onstart",
    u"onfinish",
    u"oncancel",
};

void CollectFunctions(UICfgMgr& manager, UICfgDecl* decl, std::set<std::string>& unknown) {
    static const CWideString kNone;
    for (const char16_t* key : kFunctionKeys) {
        CWideString name;
        name.Assign(key);
        const CWideString value = decl->GetString(name, kNone);
        if (value.IsEmpty()) continue;
        const std::u16string text(value.GetBuffer(), value.GetLength());
        if (RegistryFunction(text.c_str()) == nullptr) unknown.insert(Text(value));
    }
    for (uint32_t i = 0; i < decl->ChildCount(); ++i)
        if (UICfgDecl* child = decl->Child(i)) CollectFunctions(manager, child, unknown);
}

// The documents of the device: the pack's, or the loose files' names.
void DocumentNames(UICfgMgr& manager, std::set<std::string>& names) {
    OwnedPtrArray<CWideString> packed(8);
    manager.ListPackedDocuments(packed);
    for (uint32_t i = 0; i < packed.Count(); ++i)
        names.insert(Text(*packed.GetAt(i)));
    if (!manager.UsesLooseFiles()) return;
    std::string folder;
    if (!platform::fs::ToHostPath(manager.ConfigDirectory().GetNarrowText(), &folder)) return;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".cfg")
            names.insert(entry.path().stem().string());
}

int PrintStandIns() {
    CDynArray<const char16_t*> names(64);
    StandInNames(&names);
    for (uint32_t i = 0; i < names.Count(); ++i) {
        CWideString name;
        name.Assign(names[i]);
        std::printf("%s\n", Text(name).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage(argv[0]);
    const bool list = std::strcmp(argv[2], "--list") == 0;
    const bool functions = std::strcmp(argv[2], "--functions") == 0;
    if (argc == 3 && std::strcmp(argv[2], "--stand-ins") == 0) return PrintStandIns();
    const bool drawStyle = std::strcmp(argv[2], "--drawstyle") == 0;
    int32_t layoutClass = -1;
    if (drawStyle) {
        if (argc != 4) return Usage(argv[0]);
    } else if (argc == 5 && std::strcmp(argv[3], "--class") == 0) {
        layoutClass = std::atoi(argv[4]);
    } else if (argc != 3) {
        return Usage(argv[0]);
    }
    if (layoutClass > 11) return Usage(argv[0]);

    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int result = 0;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        FixedUIGraphics graphics(layoutClass < 0 ? 0 : layoutClass);
        SetUIGraphics(&graphics);
        PrintReports reports;
        SetUIConfigErrorObserver(&reports);
        {
            UICfgMgr manager;
            UICfgMgr::SetInstance(&manager);
            if (!functions && !drawStyle) std::printf("source: %s\n", manager.UsesLooseFiles() ? "loose files" : "pack");
            if (drawStyle) {
                GuiDrawStyleSheet sheet(nullptr);
                CWideString name;
                name.AssignNarrow(argv[3]);
                const GuiDrawStyle* style = sheet.FindStyle(name);
                std::printf("%s\n", DescribeDrawStyle(name, style).c_str());
                if (style == nullptr) result = 1;
            } else if (functions) {
                std::set<std::string> names, unknown;
                DocumentNames(manager, names);
                for (const std::string& name : names) {
                    CWideString document;
                    document.AssignNarrow(name.c_str());
                    UICfgDecl* decl = manager.FindDecl(document);
                    if (decl != nullptr && decl != manager.DefaultDecl())
                        CollectFunctions(manager, decl, unknown);
                }
                for (const std::string& name : unknown)
                    std::printf("%s\n", name.c_str());
            } else if (list) {
                OwnedPtrArray<CWideString> names(8);
                manager.ListPackedDocuments(names);
                for (uint32_t i = 0; i < names.Count(); ++i)
                    std::printf("%s\n", Text(*names.GetAt(i)).c_str());
            } else {
                CWideString path;
                path.AssignNarrow(argv[2]);
                UICfgDecl* decl = manager.FindDecl(path);
                if (decl == manager.DefaultDecl()) result = 1;
                PrintDecl(manager, decl);
            }
            UICfgMgr::SetInstance(nullptr);
        }
        SetUIConfigErrorObserver(nullptr);
        SetUIGraphics(nullptr);
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return result;
}
