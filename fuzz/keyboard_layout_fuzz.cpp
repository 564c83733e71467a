// Bytes as the keyboard layouts document: the keyboard configures its layouts from it, lays them out
// at three sizes and activates every key. Nothing it posts may be a value beyond the last code point
// or a lone surrogate half (a pair comes as its high half followed by its low half).
#include <cstddef>
#include <cstdint>

#include "UICfgFuzzSetup.h"
#include "config/ConfigStore.h"
#include "dqorutil/WideLiteral.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/QorKeyboard.h"
#include "widgets/UICfgMgr.h"

namespace {

UICfgMgr& Setup() {
    uicfgfuzz::SetUp("keyboard-layout-fuzz");
    Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    return manager;
}

class CheckingRoot final : public GuiRoot {
public:
    CheckingRoot() : GuiRoot(nullptr) {}
    void PostAppEvent(int32_t code, int32_t param) override {
        if (code != 31) {
            if (m_high != 0) __builtin_trap();
            return;
        }
        if (param < 0 || param > 0x10FFFF) __builtin_trap();
        const bool high = param >= 0xD800 && param <= 0xDBFF, low = param >= 0xDC00 && param <= 0xDFFF;
        if (low != (m_high != 0)) __builtin_trap();
        if (m_high != 0 && !low) __builtin_trap();
        m_high = high ? param : 0;
    }
    // A key's activation ends with no half waiting.
    void EndOfKey() {
        if (m_high != 0) __builtin_trap();
    }

private:
    int32_t m_high = 0;
};

using wideliteral::Wide;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    static const char kDialog[] = "[this]\n\"rect\"=\"0 0 320 240\"\n[kb]\n\"widget\"=\"keyboard\"\n\"rect\"=\"0 0 320 120\"\n";
    manager.ParseDocument(Wide(u"keyboard"), data, size, false);
    manager.ParseDocument(Wide(u"fuzzkb"), reinterpret_cast<const uint8_t*>(kDialog), sizeof kDialog - 1, false);
    CheckingRoot* root = HeapNew<CheckingRoot>();
    root->SetRect(0, 0, 320, 240);
    root->Initialize();
    QorWidget* dialog = root->ShowDialog(Wide(u"fuzzkb"), true);
    auto* kb = dialog != nullptr ? dynamic_cast<QorKeyboard*>(dialog->FindChild(Wide(u"kb"), true)) : nullptr;
    static const char16_t* const kLayouts[] = {u"", u"123", u"greek"};
    static const int32_t kSizes[][2] = {{320, 120}, {7, 3}, {32767, 32767}};
    for (const char16_t* layout : kLayouts) {
        if (kb == nullptr) break;
        kb->ConfigureKeys(Wide(layout));
        for (const auto& wh : kSizes) {
            kb->LayoutKeys(wh[0], wh[1]);
            for (uint32_t i = 0; i < kb->KeyCount() && i < 256; ++i) {
                kb->KeyIndexAt(WidgetPoint{int32_t(i) * 37 % 400, int32_t(i) * 11 % 200});
                kb->ActivateKey(int32_t(i));
                root->EndOfKey();
            }
        }
    }
    root->FlushDeletions();
    HeapDelete(root);
    manager.FreeAllDecls();
    return 0;
}
