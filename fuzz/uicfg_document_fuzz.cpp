// UI configuration documents arrive with content updates. Any bytes parsed as a document must give
// declarations whose every getter answers without a fault, and nothing may read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "UICfgFuzzSetup.h"
#include "widgets/UICfgMgr.h"

namespace {

constexpr uint32_t kMaxDepth = 64;

UICfgMgr& Setup() {
    // Class 8 searches two variants before the key itself.
    uicfgfuzz::SetUp("uicfg-document-fuzz", 8, 96);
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
