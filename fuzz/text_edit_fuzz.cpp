// A text edit under random keys, characters of any 32-bit value, pointer presses and drags, deletions,
// pending characters, hot keys and clipboard texts, with random key lists and limits from its
// declaration. After every event caret and anchor lie within the text, no surrogate half stands alone
// and typed text stays within the maximum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "UICfgFuzzSetup.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/QorTextEdit.h"
#include "widgets/UICfgMgr.h"
#include "widgets/tests/ClipboardRoot.h"

namespace {

UICfgMgr& Setup() {
    uicfgfuzz::SetUp("text-edit-fuzz");
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    return manager;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Mostly characters a keyboard gives, often surrogate halves, sometimes anything.
int32_t Character(Reader& in) {
    const uint8_t kind = in.Byte();
    const uint32_t raw = in.Word();
    switch (kind % 6) {
    case 0:
        return int32_t(u"aZ5 ~-\u00E4\u03BF"[raw % 8]);
    case 1:
        return int32_t(0xD800 + raw % 0x400);
    case 2:
        return int32_t(0xDC00 + raw % 0x400);
    case 3:
        return int32_t(raw & 0xFFFF);
    default:
        return int32_t(raw);
    }
}

bool Sound(QorTextEdit* te, int32_t typedMaximum) {
    const CWideString& text = te->Text();
    const int32_t n = int32_t(text.GetLength());
    if (te->Caret() < 0 || te->Caret() > n || te->Anchor() < 0 || te->Anchor() > n) return false;
    if (n > QorTextEdit::kMaxTextUnits) return false;
    const char16_t* t = text.GetBuffer();
    for (int32_t i = 0; i < n; ++i) {
        const bool high = t[i] >= 0xD800 && t[i] <= 0xDBFF, low = t[i] >= 0xDC00 && t[i] <= 0xDFFF;
        if (high && (i + 1 >= n || t[i + 1] < 0xDC00 || t[i + 1] > 0xDFFF)) return false;
        if (low && (i == 0 || t[i - 1] < 0xD800 || t[i - 1] > 0xDBFF)) return false;
        if (high) ++i;
    }
    return typedMaximum < 0 || n <= typedMaximum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    Reader in(data, size);
    const int32_t maximum = int32_t(int16_t(in.Word() & 0xFFFF));
    const uint8_t filters = in.Byte();
    std::string keys;
    for (uint8_t n = in.Byte() % 8; n > 0; --n) {
        const char c = char(in.Byte());
        keys += (c == '"' || c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
    }
    const std::string text = "[te]\n\"widget\"=\"textedit\"\n\"rect\"=\"0 0 200 30\"\n\"maxnumcharacters\"=" +
                             std::to_string(maximum) + "\n\"alphakeysoff\"=" + std::to_string(filters & 1) +
                             "\n\"numerickeysoff\"=" + std::to_string((filters >> 1) & 1) +
                             "\n\"specialkeysoff\"=" + std::to_string((filters >> 2) & 1) +
                             "\n\"selectallontouch\"=" + std::to_string((filters >> 3) & 1) +
                             "\n\"protected\"=" + std::to_string((filters >> 4) & 1) +
                             "\n\"keystodisable\"=\"" + keys + "\"\n\"keystoenable\"=\"" +
                             keys.substr(keys.size() / 2) + "\"\n";
    CWideString name;
    name.Assign(u"fuzz");
    manager.ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    uitest::ClipboardRoot* root = HeapNew<uitest::ClipboardRoot>();
    root->SetRect(0, 0, 240, 320);
    root->Initialize();
    auto* dialog = static_cast<QorDlg*>(root->ShowDialog(name, true));
    CWideString te16;
    te16.Assign(u"te");
    auto* te = dialog != nullptr ? static_cast<QorTextEdit*>(dialog->FindChild(te16, true)) : nullptr;
    // Paste and SetText may go beyond the maximum; typing after them may not add to it.
    int32_t typedMaximum = te != nullptr ? te->MaxChars() : -1;
    for (int events = 0; te != nullptr && in.More() && events < 256; ++events) {
        const uint8_t op = in.Byte();
        UIEvent event{0, 0, 0, 0, WidgetPoint{0, 0}};
        switch (op % 11) {
        case 0: {
            // Backspace, Delete, left, right, up.
            static constexpr int32_t kKeys[] = {8, 46, 136, 138, 137};
            event.code = 29, event.parameter = kKeys[in.Byte() % 5];
            break;
        }
        case 1:
        case 2:
            event.code = 31, event.parameter = Character(in);
            break;
        case 3:
            event.code = 32, event.parameter = Character(in);
            break;
        case 4:
            event.code = 35, event.point = {int8_t(in.Byte()), int8_t(in.Byte())};
            break;
        case 5:
            event.code = 46, event.point = {int8_t(in.Byte()), int8_t(in.Byte())};
            break;
        case 6:
            event.code = 55, event.parameter = int32_t(in.Word());
            break;
        case 7:
            event.code = 56;
            break;
        case 8:
            te->InvokeHotKey("ACVXZ"[in.Byte() % 5], 0);
            break;
        case 9: {
            CWideString clip;
            for (uint8_t n = in.Byte() % 6; n > 0; --n) {
                const char16_t c = char16_t(Character(in));
                clip.Append(&c, 1);
            }
            root->clipboard = clip;
            break;
        }
        default:
            root->shift = uint8_t(in.Byte() & 1);
            break;
        }
        // Characters, Backspace and Delete come through the dialog, as the application sends them.
        const bool throughDialog = event.code == 31 || (event.code == 29 && event.parameter < 100);
        if (event.code != 0) (throughDialog ? static_cast<QorWidget*>(dialog) : te)->HandleEvent(event);
        // A paste may go beyond the maximum, and undo may bring such a text back.
        if (op % 11 == 8) typedMaximum = -1;
        if (!Sound(te, typedMaximum)) __builtin_trap();
        if (!dialog->CapturedWidget()) dialog->SetCapturedWidget(te);
    }
    root->FlushDeletions();
    HeapDelete(root);
    manager.FreeAllDecls();
    return 0;
}
