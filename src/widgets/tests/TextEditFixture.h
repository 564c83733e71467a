// What the text edit tests stand on: the documents of UICfgTest with the "TextEdit" layout style, a GUI
// root that draws nowhere and keeps a clipboard of its own, a clock that moves only when told, and
// helpers that type through the dialog as the application's dispatch does.
#pragma once

#include <string>
#include <vector>

#include "ClipboardRoot.h"
#include "UICfgFixture.h"
#include "dqorutil/CHeap.h"
#include "testsupport/FakeClock.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/QorTextEdit.h"

namespace uitest {

inline const char* const kTextEditStyles =
    "[default]\n\"style\"=\"Default\"\n[label]\n\"style\"=\"Label\"\n[TextEdit]\n\"style\"=\"TextEdit\"\n";

inline std::u16string U16(const CWideString& text) {
    return std::u16string(text.GetBuffer(), text.GetLength());
}

inline UIEvent Event(uint32_t code, int32_t parameter, int32_t x = 0, int32_t y = 0) {
    return UIEvent{code, 0, parameter, 0, WidgetPoint{x, y}};
}

class TextEditTest : public UICfgTest {
protected:
    ~TextEditTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
    }

    // The dialog "dlg" holding the text edit "te" with the extra keys; more sections after it.
    QorTextEdit* Show(const std::string& keys = "", const std::string& more = "") {
        Reset();
        WritePack(
            {{"dlg",
              "[this]\n\"rect\"=\"0 0 240 320\"\n[te]\n\"widget\"=\"textedit\"\n\"rect\"=\"10 10 200 30\"\n" +
                  keys + more},
             {"error", "[this]\n"},
             {"guimain", kTextEditStyles}});
        Manager();
        m_root = HeapNew<ClipboardRoot>();
        m_root->SetRect(0, 0, 240, 320);
        m_root->Initialize();
        m_dialog = static_cast<QorDlg*>(m_root->ShowDialog(W(u"dlg"), true));
        return m_dialog != nullptr ? static_cast<QorTextEdit*>(m_dialog->FindChild(W(u"te"), true)) : nullptr;
    }
    // No root, and no documents read: the next pack is read afresh.
    void Reset() {
        HeapDelete(m_root);
        m_root = nullptr;
        m_dialog = nullptr;
        if (m_manager) {
            UICfgMgr::SetInstance(nullptr);
            m_manager.reset();
        }
    }
    // Each unit as a character event to the dialog, which hands it to its captured widget.
    void Type(const std::u16string& units) {
        for (char16_t c : units)
            m_dialog->HandleEvent(Event(31, int32_t(c)));
    }
    void Key(int32_t code) { m_dialog->HandleEvent(Event(29, code)); }
    static CWideString Wide(const std::u16string& text) {
        CWideString s;
        s.Assign(text.c_str(), int32_t(text.size()));
        return s;
    }

    testsupport::FakeClock m_clock;
    ClipboardRoot* m_root = nullptr;
    QorDlg* m_dialog = nullptr;
};

} // namespace uitest
