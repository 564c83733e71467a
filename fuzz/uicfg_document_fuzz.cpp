// UI configuration documents arrive with content updates. Any bytes parsed as a document must give
// declarations whose every getter answers without a fault, and nothing may read past the text.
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
#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace {

constexpr uint32_t kMaxDepth = 64;

class NoBoxes final : public MessageBoxHandler {
public:
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

UICfgMgr& Setup() {
    std::string t = (std::filesystem::temp_directory_path() / "uicfg-document-fuzz-XXXXXX").string();
    const std::string folder(mkdtemp(t.data()));
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/uicfg-document-fuzz").c_str());
    DQorUtil::Instance().AddRef();
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "/");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    static NoBoxes boxes;
    SetMessageBoxHandler(&boxes);
    // Class 8 searches two variants before the key itself.
    static FixedUIGraphics graphics(8, 96);
    SetUIGraphics(&graphics);
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    return manager;
}

void ReadAll(UICfgMgr& manager, UICfgDecl* decl, uint32_t depth) {
    if (decl == nullptr || depth > kMaxDepth) return;
    static const CWideString empty;
    for (uint32_t i = 0; i < decl->StringCount(); ++i) {
        const CWideString key = manager.KeyName(decl->StringAt(i)->key);
        decl->GetString(key, empty);
        decl->GetInt(key, 0);
        decl->GetRect(key, ShortRect{1, 2, 3, 4});
    }
    for (uint32_t i = 0; i < decl->IntCount(); ++i) {
        const CWideString key = manager.KeyName(decl->IntAt(i)->key);
        decl->GetInt(key, 0);
        decl->GetString(key, empty);
    }
    for (uint32_t i = 0; i < decl->ChildCount(); ++i) {
        UICfgDecl* child = decl->Child(i);
        if (child->Parent() != decl || decl->FindChild(child->Name()) == nullptr) __builtin_trap();
        if (manager.FindDecl(child->Path(), false, true) == nullptr) __builtin_trap();
        ReadAll(manager, child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    CWideString name;
    name.Assign(u"fuzz");
    manager.ParseDocument(name, data, size, false);
    ReadAll(manager, manager.FindDecl(name, false, true), 0);
    manager.FreeAllDecls();
    return 0;
}
