// "stylecustomization" values come from documents: any bytes as the value on a small tree must apply,
// report or stop without a fault, and leave every rectangle 16-bit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "UICfgFuzzSetup.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"

namespace {

UICfgMgr& Setup() {
    uicfgfuzz::SetUp("style-customization-fuzz");
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    return manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    // The value is the bytes with quotes and line ends taken out, so that it stays one key.
    std::string value(reinterpret_cast<const char*>(data), size);
    for (char& c : value)
        if (c == '"' || c == '\n' || c == '\r' || c == '\0') c = ' ';
    const std::string text = "\"stylecustomization\"=\"" + value +
                             "\"\n[a]\n\"widget\"=\"label\"\n[b]\n\"widget\"=\"label\"\n[b\\c]\n\"widget\"=\"label\"\n";
    CWideString name;
    name.Assign(u"fuzz");
    manager.ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    root->SetRect(0, 0, 240, 320);
    root->Initialize();
    if (QorWidget* tree = BuildPlainWidget(name, root, true)) tree->LayoutChildren();
    root->FlushDeletions();
    HeapDelete(root);
    manager.FreeAllDecls();
    return 0;
}
