// Dialogs: every screen and popup is a QorDlg, a scrolling container that also owns what belongs to a
// whole screen: its load, show and refresh functions, its spoken prompts, its hot keys and soft keys,
// the widget that captures its keyboard input, its auto-close count-down and its modal run.
//
// UI functions are resolved once, when the dialog is made (an empty or unknown name gives the root's
// "DefaultEvent"). Hot keys keep their registration order; the dialog itself holds 'O', so no widget
// can take it and a typed O or Ctrl+O is swallowed. The captured widget is the dialog's own focused
// widget: it changes only through SetCapturedWidget, and Close, Disabled and Detach release it.
//
// QorPopupDlg adds the tap that misses every widget (mode 1 acts and stops the tap, mode 2 acts and
// lets it through); QorRootPane is the full-screen pane under all dialogs, whose popup-mode byte is the
// memory-diagnostics switch. User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorScrollableWidget.h"

namespace DialogEvent {
constexpr uint32_t kKeyDown = 29;
constexpr uint32_t kKeyUp = 30;
constexpr uint32_t kChar = 31;
constexpr uint32_t kActivate = 33;
constexpr uint32_t kPenDown = 46;
constexpr uint32_t kKeyTarget = 77;
constexpr uint32_t kKeyTargetLost = 79;
} // namespace DialogEvent

namespace DialogKey {
constexpr int32_t kBackspace = 8;
constexpr int32_t kTab = 9;
constexpr int32_t kDelete = 46;
constexpr int32_t kBack = 257;
constexpr int32_t kSoft1 = 258;
constexpr int32_t kSoft2 = 259;
constexpr int32_t kSoft4 = 260;
constexpr int32_t kSoft5 = 261;
constexpr int32_t kMenu = 265;
} // namespace DialogKey

class Recognizer;

class QorDlg : public QorScrollableWidget, public DialogSteps {
public:
    static constexpr char16_t kDialogHotKey = u'O';
    static constexpr uint32_t kHotKeyGrowth = 8;

    explicit QorDlg(const CWideString& declPath);
    ~QorDlg() override;

    struct HotKey {
        uint16_t character;
        QorWidget* widget;
    };

    void RegisterHotKey(uint16_t character, QorWidget* widget);
    void UnregisterHotKeys(QorWidget* widget);
    void SetCapturedWidget(QorWidget* widget);
    void UpdateInputPanel();
    // 1 when a hot key took the character.
    int32_t DispatchHotKey(uint16_t character);
    void SoftAction(int32_t n);

    // DialogSteps.
    void OnShown(bool created) override;
    // The recogniser, when the speech module holds one.
    static Recognizer* CurrentRecognizer();
    // Makes the recogniser listen for these commands of this dialog: loaded when needed, given the
    // list under the dialog's name, and started through the speech thread.
    void HandOverVoiceCommands(VoiceCommandList& commands);
    int32_t OnUnhandledTap(const UIEvent&) override { return 0; }
    void RestartAutoClose(int32_t seconds) override;

    // Replaced operations.
    void Initialize() override;
    int32_t HandleEvent(const UIEvent& event) override;
    void FocusFromChild(int32_t index) override;
    void Close(int32_t runUnload, int32_t result) override;
    void CheckTimeout() override;
    QorWidget* GetDialog(int32_t) override { return this; }
    void BroadcastValue(int32_t value) override;
    int32_t QueryTree(int32_t value) override;
    int32_t InvokeHotKey(int32_t, int32_t) override { return 0; }
    // A dialog is hit wherever it is shown, whether or not it can scroll (and so take the focus).
    QorWidget* HitTest(WidgetPoint point) override;
    void Detach() override;
    void Reload() override;
    void OnMotionFinished() override;

    // Called by the widget base when a descendant leaves or becomes Disabled.
    void ReleaseCapture(QorWidget* widget);

    QorWidget* CapturedWidget() const { return m_captured; }
    int32_t AutoCloseDeadline() const { return m_deadline; }
    bool Mirrored() const { return m_mirrored != 0; }
    const CDynArray<HotKey>& HotKeys() const { return m_hotKeys; }
    void SetSoftKeyButton(int32_t which, QorWidget* button);

protected:
    void RunDialogFunction(UIFunction function);
    void ActivateButton(QorWidget* button);

    UIFunction m_onShow = nullptr;
    UIFunction m_onLoad = nullptr;
    UIFunction m_onRefresh = nullptr;
    int32_t m_deadline = -1;
    int32_t m_autoCloseTime = -1;
    QorWidget* m_captured = nullptr;
    CWideString m_loadPrompt;
    CDynArray<HotKey> m_hotKeys{kHotKeyGrowth};
    QorWidget* m_softKey1Button = nullptr;
    UIFunction m_softKey1 = nullptr;
    QorWidget* m_softKey2Button = nullptr;
    UIFunction m_softKey2 = nullptr;
    QorWidget* m_backButton = nullptr;
    UIFunction m_back = nullptr;
    UIFunction m_menuKey = nullptr;
    uint8_t m_mirrored = 0;
};

class QorPopupDlg : public QorDlg {
public:
    explicit QorPopupDlg(const CWideString& declPath);
    ~QorPopupDlg() override = default;

    int32_t OnUnhandledTap(const UIEvent& event) override;
    int32_t PopupMode() const { return m_popupMode; }

protected:
    // For the root pane: no keys read.
    QorPopupDlg(const CWideString& declPath, bool rootPane);

    // Kept whole: a document's 257 is no mode, not mode 1.
    int32_t m_popupMode = 1;
    UIFunction m_tap = nullptr;
};

class QorRootPane final : public QorPopupDlg {
public:
    explicit QorRootPane(const CWideString& declPath);
    ~QorRootPane() override = default;

    void SetDiagnostics(bool on);
    // The whole screen, whatever the declaration says.
    void LoadRect() override;
    bool Diagnostics() const { return m_popupMode != 0; }
    // A tap that no widget takes stops at the pane: the popup's handling would close it.
    int32_t OnUnhandledTap(const UIEvent& event) override;
};
