// A button's "hotkey" and "softkey" come from documents: any bytes as those values on a shown dialog
// must register, report or ignore without a fault, and every registered key must click the button
// without harm, also when its click closes the dialog.
#include <cstddef>
#include <cstdint>
#include <string>

#include "UICfgFuzzSetup.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorButton.h"
#include "widgets/QorDlg.h"
#include "widgets/UICfgMgr.h"

namespace {

void NoPause(uint32_t) {}

int32_t CloseDialog(QorWidget*, QorWidget* dialog) {
    if (dialog != nullptr) dialog->Close(1, 1);
    return 0;
}

UICfgMgr& Setup() {
    uicfgfuzz::SetUp("button-keys-fuzz");
    Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
    QorButton::SetClickPause(&NoPause);
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    return manager;
}

// Quotes and line ends taken out, so that the bytes stay one value.
std::string Value(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    for (char& c : value)
        if (c == '"' || c == '\n' || c == '\r' || c == '\0') c = ' ';
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    if (size == 0) return 0;
    // The first byte picks the soft key (as text, so that odd numbers reach the reader too) and whether
    // a click closes the dialog; the rest is the hot-key value.
    const int32_t softKey = int8_t(data[0]) % 6;
    const bool closes = (data[0] & 0x40) != 0;
    const std::string text = "[b]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 80 40\"\n\"hotkey\"=\"" + Value(data + 1, size - 1) +
                             "\"\n\"softkey\"=\"" + std::to_string(softKey) + "\"\n\"closedlg\"=" + (closes ? "1" : "0") +
                             "\n\"onclick\"=\"" + (closes ? "CloseIt" : "") + "\"\n";
    CWideString name;
    name.Assign(u"fuzz");
    manager.ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    root->SetRect(0, 0, 240, 320);
    root->Initialize();
    BindBaseUIHandlers(root, false);
    CWideString closeIt;
    closeIt.Assign(u"CloseIt");
    root->RegisterUIFunction(closeIt, &CloseDialog);
    if (auto* dialog = dynamic_cast<QorDlg*>(root->ShowDialog(name, false))) {
        // Every key the dialog holds, typed once; a click that closed the dialog ends the typing.
        const uint32_t keys = dialog->HotKeys().Count();
        for (uint32_t i = 0; i < keys && root->FindDialog(name) == dialog && i < dialog->HotKeys().Count(); ++i) {
            const UIEvent typed{31, -1, int32_t(dialog->HotKeys()[i].character), 0, {0, 0}};
            dialog->HandleEvent(typed);
        }
        for (int32_t n = 1; n <= 3 && root->FindDialog(name) == dialog; ++n)
            dialog->SoftAction(n);
    }
    root->FlushDeletions();
    HeapDelete(root);
    manager.FreeAllDecls();
    return 0;
}
