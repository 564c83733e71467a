// What the keyboard tests stand on: a dialog "dlg" holding the keyboard "kb" (and whatever else the
// test declares), the test's own "keyboard" document of layouts, and a GUI root that keeps every event
// the keyboard posts and, when asked, hands it to the top dialog as the application's dispatch does.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "UICfgFixture.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/QorKeyboard.h"

namespace uitest {

// A file of the project's sources (path from the source folder) as bytes; empty when unreadable.
inline std::string ReadSourceFile(const std::string& path) {
    std::FILE* file = std::fopen((std::string(TROVELA_SOURCE_DIR) + "/" + path).c_str(), "rb");
    std::string text;
    if (file == nullptr) return text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

class PostingRoot final : public GuiRoot {
public:
    PostingRoot() : GuiRoot(nullptr) {}
    void PostAppEvent(int32_t code, int32_t param) override {
        posted.emplace_back(code, param);
        if (!route) return;
        // Characters and key-downs go to the top dialog, which gives them to its captured widget.
        if (QorWidget* top = GetTopDialog(false))
            top->HandleEvent(UIEvent{uint32_t(code), 0, param, 0, WidgetPoint{0, 0}});
    }
    std::vector<std::pair<int32_t, int32_t>> posted;
    bool route = false;
};

inline const char* const kKeyboardStyles = "[default]\n\"style\"=\"Default\"\n[label]\n\"style\"=\"Label\"\n"
                                           "[TextEdit]\n\"style\"=\"TextEdit\"\n";

class KeyboardTest : public UICfgTest {
protected:
    KeyboardTest() {
        // No sound at every key: the speech module stays down.
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
    }
    ~KeyboardTest() override { Reset(); }

    // The dialog with a keyboard of the given rectangle and keys, over the layouts document.
    QorKeyboard* Show(const std::string& layouts, const std::string& keyboardKeys = "",
                      const std::string& rect = "0 0 320 100", const std::string& more = "") {
        return ShowDocument("[this]\n\"rect\"=\"0 0 320 240\"\n" + more + "[kb]\n\"widget\"=\"keyboard\"\n\"rect\"=\"" +
                                rect + "\"\n" + keyboardKeys,
                            layouts);
    }
    QorKeyboard* ShowDocument(const std::string& dialog, const std::string& layouts) {
        Reset();
        WritePack({{"dlg", dialog}, {"keyboard", layouts}, {"error", "[this]\n"}, {"guimain", kKeyboardStyles}});
        Manager();
        m_root = HeapNew<PostingRoot>();
        m_root->SetRect(0, 0, 320, 240);
        m_root->Initialize();
        m_dialog = static_cast<QorDlg*>(m_root->ShowDialog(W(u"dlg"), true));
        if (m_dialog == nullptr) return nullptr;
        m_root->UpdateScreen();
        return static_cast<QorKeyboard*>(m_dialog->FindChild(W(u"kb"), true));
    }
    void Reset() {
        HeapDelete(m_root);
        m_root = nullptr;
        m_dialog = nullptr;
        if (m_manager) {
            UICfgMgr::SetInstance(nullptr);
            m_manager.reset();
        }
    }
    // A tap on the key's centre as the gesture filter turns it: pointer down, then click.
    void Tap(QorKeyboard* keyboard, int32_t index) {
        const WidgetPoint at = keyboard->KeyCentre(uint32_t(index));
        const WidgetPoint origin = keyboard->GetAbsolutePosition();
        const WidgetPoint screen{origin.x + at.x, origin.y + at.y};
        m_root->HandlePointerEvent(UIEvent{46, 0, 0, 0, screen});
        m_root->HandlePointerEvent(UIEvent{45, 0, 0, 0, screen});
        m_root->UpdateScreen();
        m_root->FlushDeletions();
    }
    // Each character typed by pressing keys as a person would (pages and layouts turned on the way).
    void TypeByKeys(const char16_t* text) {
        for (const char16_t* c = text; *c != 0; ++c) {
            bool sent = false;
            for (int step = 0; step < 8 && !sent; ++step) {
                QorKeyboard* keyboard = static_cast<QorKeyboard*>(m_dialog->FindChild(W(u"kb"), true));
                const int32_t key = keyboard->NextPressFor(*c);
                ASSERT_GE(key, 0) << "no way to type U+" << std::hex << int(*c);
                sent = keyboard->Key(uint32_t(key))->kind != KeyKind::kNextPage &&
                       keyboard->Key(uint32_t(key))->kind != KeyKind::kNumbers &&
                       keyboard->Key(uint32_t(key))->kind != KeyKind::kLetters;
                Tap(keyboard, key);
            }
            ASSERT_TRUE(sent) << "U+" << std::hex << int(*c) << " not reached";
        }
    }
    static std::string Layout(const std::string& name, const std::string& keys) {
        return "[" + name + "]\n" + keys;
    }

    PostingRoot* m_root = nullptr;
    QorDlg* m_dialog = nullptr;
};

} // namespace uitest
