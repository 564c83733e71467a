#include "widgets/QorDlg.h"

#include <limits>

#include "config/ConfigStore.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "language/Language.h"
#include "platform/kernel/Clock.h"
#include "speech/Recognizer.h"
#include "speech/RecognizerHolder.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/ConfigHelper.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"

using namespace WidgetState;

namespace {

constexpr int32_t kNoDeadline = -1;
constexpr int32_t kNoSource = -1;
constexpr int32_t kNoParameter = -1;
constexpr int32_t kControlLast = 26;
constexpr int32_t kControlToCapital = 64;
constexpr int32_t kNoCaptureFabrication = 2;
constexpr int32_t kPopupStops = 1;
constexpr int32_t kPopupPasses = 2;
constexpr int32_t kPopupSlideRedraw = 1;

const CWideString& Kw(UIKw entry) {
    return UIKeyword(entry);
}

using wideliteral::Wide;

// An empty name, or one nothing registered, gives the root's "DefaultEvent".
UIFunction Resolve(const CWideString& name) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return nullptr;
    return root->GetUIFunction(name.IsEmpty() ? Wide(u"DefaultEvent") : name);
}

// Seconds counter plus a time that documents may give as any 32-bit number; never wraps to a deadline
// that has passed already.
int32_t DeadlineAfter(int32_t seconds, int32_t time) {
    const int64_t sum = int64_t(seconds) + time;
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(sum);
}

void Send(QorWidget* widget, uint32_t code) {
    UIEvent event{code, kNoSource, kNoParameter, platform::GetTickCount(), {0, 0}};
    widget->HandleEvent(event);
}

} // namespace

// ---- QorDlg ----

QorDlg::QorDlg(const CWideString& declPath) : QorScrollableWidget(WidgetKind::kDialog, declPath) {
    UICfgDecl* d = Decl();
    const CWideString& empty = Kw(UIKw::kEmptyText);
    m_onShow = Resolve(d->GetString(Kw(UIKw::kOnshow), empty));
    m_onLoad = Resolve(d->GetString(Kw(UIKw::kOnload), empty));
    m_onRefresh = Resolve(d->GetString(Kw(UIKw::kOnrefresh), empty));
    m_loadPrompt = d->GetString(Kw(UIKw::kOnloadspeechprompt), empty);
    // The soft keys fall back on their buttons when no function is named.
    const CWideString& soft1 = d->GetString(Kw(UIKw::kSpSoftkey1func), empty);
    const CWideString& soft2 = d->GetString(Kw(UIKw::kSpSoftkey2func), empty);
    m_softKey1 = soft1.IsEmpty() ? nullptr : Resolve(soft1);
    m_softKey2 = soft2.IsEmpty() ? nullptr : Resolve(soft2);
    m_back = Resolve(d->GetString(Kw(UIKw::kSpBackarrowfunc), Wide(u"UtilCloseDlg")));
    m_menuKey = Resolve(d->GetString(Kw(UIKw::kMenukeyfunc), empty));
}

QorDlg::~QorDlg() = default;

void QorDlg::Initialize() {
    if (TestState(kInitialized, false)) return;
    // Registered before the children are made, so that no widget of the dialog can take it, whenever
    // it registers its own.
    RegisterHotKey(kDialogHotKey, this);
    QorScrollableWidget::Initialize();
}

void QorDlg::RegisterHotKey(uint16_t character, QorWidget* widget) {
    for (uint32_t i = 0; i < m_hotKeys.Count(); ++i) {
        if (m_hotKeys[i].character == character) {
            ShowUIConfigError(widget,
                              "QorDlg::RegisterHotKey() -- Cannot register hot key '%lc' as it is already registered.",
                              int(character));
            return;
        }
    }
    m_hotKeys.Append(HotKey{character, widget});
}

void QorDlg::UnregisterHotKeys(QorWidget* widget) {
    for (uint32_t i = m_hotKeys.Count(); i-- > 0;) {
        if (m_hotKeys[i].widget != widget) continue;
        for (uint32_t j = i; j + 1 < m_hotKeys.Count(); ++j)
            m_hotKeys[j] = m_hotKeys[j + 1];
        m_hotKeys.SetCount(m_hotKeys.Count() - 1);
    }
}

void QorDlg::SetCapturedWidget(QorWidget* widget) {
    if (widget != m_captured && (widget == nullptr || widget->CanFocus())) {
        QorWidget* old = m_captured;
        m_captured = widget;
        if (old != nullptr) Send(old, DialogEvent::kKeyTargetLost);
        if (widget != nullptr && m_captured == widget) Send(widget, DialogEvent::kKeyTarget);
    }
    UpdateInputPanel();
}

void QorDlg::UpdateInputPanel() {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || root->GetTopDialog(true) != this) return;
    if (m_captured != nullptr) {
        root->inputPanelMode = m_captured->GetEditMode();
        return;
    }
    if (GuiRoot::InputPanelHook hook = root->pendingInputPanelHook) {
        root->pendingInputPanelHook = nullptr;
        hook(0);
    }
    root->inputPanelMode = 0;
}

void QorDlg::ReleaseCapture(QorWidget* widget) {
    if (widget == nullptr || widget == this) return;
    if (m_captured == widget) m_captured = nullptr;
    if (m_softKey1Button == widget) m_softKey1Button = nullptr;
    if (m_softKey2Button == widget) m_softKey2Button = nullptr;
    if (m_backButton == widget) m_backButton = nullptr;
    UnregisterHotKeys(widget);
}

void QorDlg::SetSoftKeyButton(int32_t which, QorWidget* button) {
    if (which == 1) m_softKey1Button = button;
    else if (which == 2) m_softKey2Button = button;
    else if (which == 3) m_backButton = button;
}

// ---- show ----

void QorDlg::OnShown(bool created) {
    GuiRoot* root = GetGuiRoot();
    Recognizer* recognizer = CurrentRecognizer();
    if (recognizer != nullptr) recognizer->StopRecognition();
    if (UICfgMgr* configs = UICfgMgr::Current()) configs->PausePreload(true, true);

    UICfgDecl* d = Decl();
    m_autoCloseTime = d->GetInt(Kw(UIKw::kAutoclosetime), -1);
    const int32_t seconds = root != nullptr ? root->SecondsCounter() : 0;
    m_deadline = m_autoCloseTime >= 0 ? DeadlineAfter(seconds, m_autoCloseTime) : kNoDeadline;

    const uint8_t rtl = LanguageIsArabic() ? 1 : 0;
    if (m_mirrored != rtl) {
        MirrorLayout();
        m_mirrored = rtl;
    }
    SetState(kVisible, true);

    if (root != nullptr && root->FocusWidget() == nullptr) {
        const CWideString& name = d->GetString(Kw(UIKw::kDefaultfocuswidget), Kw(UIKw::kEmptyText));
        QorWidget* preferred = name.IsEmpty() ? nullptr : FindChild(name, true);
        if (preferred == nullptr || !root->SetFocusWidget(preferred)) FocusFromChild(0);
    }
    UpdateInputPanel();

    if (created) RunUIFunction(m_onLoad);
    RunUIFunction(m_onShow);

    if (root != nullptr && root->GetTopDialog(true) == this) SpeakText(created ? m_loadPrompt : SpeechPrompt());

    if (root != nullptr && root->captureOnShow && !root->capturePending) {
        ConfigStore* store = GetConfigStore();
        const int32_t fabricate = store != nullptr ? store->GetInt("LaneAssistDebug", "FabricateJunctions") : 0;
        if (fabricate != kNoCaptureFabrication) {
            root->capturePending = true;
            root->UpdateScreen();
        }
    }
    if (recognizer != nullptr && recognizer->IsEnabled()) {
        VoiceCommandList commands;
        CollectTexts(commands);
        if (commands.Count() > 0) HandOverVoiceCommands(commands);
    }
    PreloadConfigs();
}

Recognizer* QorDlg::CurrentRecognizer() {
    RecognizerHolder* holder = Speech::Instance().RecognizerHolderIfUp();
    return holder != nullptr ? holder->Get() : nullptr;
}

void QorDlg::HandOverVoiceCommands(VoiceCommandList& commands) {
    RecognizerHolder* holder = Speech::Instance().RecognizerHolderIfUp();
    if (holder == nullptr) return;
    Asr_LoadRecognizer(holder);
    Recognizer* recognizer = holder->Get();
    if (recognizer == nullptr) return;
    recognizer->SetVoiceCommands(Name(), commands);
    if (SpeechMgr* speech = Speech::Instance().SpeechMgrIfUp()) speech->PostRecognizerReload();
}

void QorDlg::RestartAutoClose(int32_t seconds) {
    if (m_deadline != kNoDeadline && m_autoCloseTime >= 0) m_deadline = DeadlineAfter(seconds, m_autoCloseTime);
}

void QorDlg::CheckTimeout() {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || m_deadline == kNoDeadline || m_deadline >= root->SecondsCounter()) return;
    // A modal dialog stays after its Close: it must not end its run again at every tick.
    m_deadline = kNoDeadline;
    Close(1, 1);
}

// ---- keys ----

int32_t QorDlg::DispatchHotKey(uint16_t character) {
    for (uint32_t i = 0; i < m_hotKeys.Count(); ++i) {
        const HotKey entry = m_hotKeys[i];
        QorWidget* w = entry.widget;
        if (entry.character != character || w == nullptr) continue;
        if (!w->TestState(kVisible, true) || w->TestState(kDisabled, true)) continue;
        GuiRoot* root = GetGuiRoot();
        QorWidget* remembered = root != nullptr ? root->FocusWidget() : nullptr;
        w->InvokeHotKey(character, 0);
        // Without a touch screen the focus is what the user steers by: it goes back where it was,
        // unless the hot key's action took that widget out of the tree.
        if (root != nullptr && root->touchScreen == 0 &&
            (remembered == nullptr || remembered->TestState(kInitialized, false)))
            root->SetFocusWidget(remembered);
        return 1;
    }
    return 0;
}

void QorDlg::ActivateButton(QorWidget* button) {
    if (button == nullptr || button->TestState(kDisabled, true)) return;
    Send(button, DialogEvent::kActivate);
}

void QorDlg::SoftAction(int32_t n) {
    switch (n) {
    case 1:
        if (m_softKey1 != nullptr) RunUIFunction(m_softKey1);
        else ActivateButton(m_softKey1Button);
        break;
    case 2:
        if (m_softKey2 != nullptr) RunUIFunction(m_softKey2);
        else ActivateButton(m_softKey2Button);
        break;
    case 3:
        if (m_backButton != nullptr) ActivateButton(m_backButton);
        else RunUIFunction(m_back);
        break;
    case 6: RunUIFunction(m_menuKey); break;
    default: break;
    }
}

int32_t QorDlg::HandleEvent(const UIEvent& event) {
    GuiRoot* root = GetGuiRoot();
    const int32_t key = event.parameter;
    switch (event.code) {
    case DialogEvent::kKeyDown:
        if (key == DialogKey::kBackspace || key == DialogKey::kDelete) {
            if (m_captured != nullptr) m_captured->HandleEvent(event);
        } else if (key == DialogKey::kTab) {
            QorWidget* focus = root != nullptr ? root->FocusWidget() : nullptr;
            if (focus != nullptr && focus != this) focus->FocusFromChild(0);
            if (focus == nullptr || focus == this || root->FocusWidget() == focus) FocusFromChild(0);
        }
        return 1;
    case DialogEvent::kKeyUp: {
        const bool rtl = LanguageIsArabic();
        if (key == DialogKey::kBack) SoftAction(3);
        else if (key == DialogKey::kSoft1) SoftAction(rtl ? 2 : 1);
        else if (key == DialogKey::kSoft2) SoftAction(rtl ? 1 : 2);
        else if (key == DialogKey::kSoft4) SoftAction(4);
        else if (key == DialogKey::kSoft5) SoftAction(5);
        else if (key == DialogKey::kMenu) SoftAction(6);
        return 1;
    }
    case DialogEvent::kChar:
        if (key >= 0 && key <= kControlLast) {
            DispatchHotKey(uint16_t(key + kControlToCapital));
        } else if (key > kControlLast) {
            if (m_captured != nullptr) {
                m_captured->HandleEvent(event);
            } else {
                // Hot keys are 16-bit: a character beyond that matches none.
                const bool taken = key <= 0xFFFF && DispatchHotKey(uint16_t(key)) != 0;
                QorWidget* focus = root != nullptr ? root->FocusWidget() : nullptr;
                if (!taken && focus != nullptr && focus != this) focus->HandleEvent(event);
            }
        }
        return 1;
    default: return QorScrollableWidget::HandleEvent(event);
    }
}

void QorDlg::FocusFromChild(int32_t index) {
    // The focus stays inside the dialog: the search never goes on in the parent.
    FocusFirstFrom(index < 0 ? 0 : uint32_t(index));
}

// ---- close, tree operations, reload ----

void QorDlg::Close(int32_t runUnload, int32_t result) {
    if (QorWidget* captured = m_captured) {
        m_captured = nullptr;
        Send(captured, DialogEvent::kKeyTargetLost);
    }
    UpdateInputPanel();
    if (TestState(kModal, false)) {
        if (GuiRoot* root = GetGuiRoot()) root->EndModal(this, 0);
        return;
    }
    SetState(kVisible, false);
    if (WidgetHost* host = Host()) host->CloseDialog(this, runUnload, result);
}

void QorDlg::BroadcastValue(int32_t value) {
    for (uint32_t i = 0; i < GetChildCount(); ++i)
        if (QorWidget* child = Child(i)) child->BroadcastValue(value);
}

int32_t QorDlg::QueryTree(int32_t value) {
    int32_t answer = 0;
    for (uint32_t i = 0; i < GetChildCount(); ++i)
        if (QorWidget* child = Child(i)) answer |= child->QueryTree(value);
    return answer;
}

QorWidget* QorDlg::HitTest(WidgetPoint point) {
    if (!TestState(kVisible, true) || TestState(kInactive, false) || TestState(kDisabled, true)) return nullptr;
    const ShortRect r = GetRect();
    if (!PointInRect(r, point)) return nullptr;
    // Children stand in content coordinates: the scroll origin moves them.
    const WidgetPoint origin = GetChildOrigin();
    const WidgetPoint inner{point.x - r.left - origin.x, point.y - r.top - origin.y};
    for (uint32_t i = GetChildCount(); i-- > 0;)
        if (QorWidget* child = Child(i))
            if (QorWidget* hit = child->HitTest(inner)) return hit;
    return this;
}

void QorDlg::Detach() {
    QorScrollableWidget::Detach();
    m_hotKeys.SetCount(0);
    m_captured = nullptr;
    m_softKey1Button = m_softKey2Button = m_backButton = nullptr;
}

void QorDlg::Reload() {
    ClearAnchors();
    QorScrollableWidget::Reload();
    // The layout was read again unmirrored: the byte follows what the layout now is.
    m_mirrored = 0;
    if (LanguageIsArabic()) {
        MirrorLayout();
        m_mirrored = 1;
    }
    RunUIFunction(m_onRefresh);
}

void QorDlg::OnMotionFinished() {
    if (CurrentMotion().redraw != kPopupSlideRedraw) return;
    Stop();
    SetState(kNeedsRedraw, true);
}

// ---- QorPopupDlg ----

QorPopupDlg::QorPopupDlg(const CWideString& declPath) : QorDlg(declPath) {
    UICfgDecl* d = Decl();
    m_popupMode = d->GetInt(Kw(UIKw::kPopupMsgMode), 1);
    const CWideString& tap = d->GetString(Kw(UIKw::kPopupMsgEvent), Kw(UIKw::kEmptyText));
    if (!tap.IsEmpty())
        if (GuiRoot* root = GetGuiRoot()) m_tap = root->GetUIFunction(tap);
    RawState(kPenDraw, d->GetInt(Kw(UIKw::kPendraw), 0) != 0);
    RawState(kOverlay, true);
}

QorPopupDlg::QorPopupDlg(const CWideString& declPath, bool) : QorDlg(declPath) {}

int32_t QorPopupDlg::OnUnhandledTap(const UIEvent& event) {
    if (TestState(kModal, false)) return 0;
    if (event.code != DialogEvent::kPenDown || (m_popupMode != kPopupStops && m_popupMode != kPopupPasses)) return 0;
    const bool passes = m_popupMode == kPopupPasses;
    if (m_tap != nullptr) RunUIFunction(m_tap);
    else QorDlg::Close(1, 1);
    return passes ? 1 : 0;
}

// ---- QorRootPane ----

QorRootPane::QorRootPane(const CWideString& declPath) : QorPopupDlg(declPath, true) {
    m_popupMode = 0;
    if (ConfigStore* store = GetConfigStore())
        m_popupMode = store->GetInt("Internal", "DisplayMemoryDiagnostics") != 0 ? 1 : 0;
    RawState(kPenDraw, false);
}

void QorRootPane::LoadRect() {
    if (GuiRoot* root = GetGuiRoot()) {
        const DisplayInfo& display = root->Display();
        SetRect(0, 0, LogicalWidth(display), LogicalHeight(display));
    }
}

void QorRootPane::SetDiagnostics(bool on) {
    const int32_t value = on ? 1 : 0;
    if (value == m_popupMode) return;
    m_popupMode = value;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || root->SuppressHandlers()) return;
    if (UIFunction update = root->GetUIFunction(Wide(u"UpdatePaneDiagnostics"))) update(this, this);
}

int32_t QorRootPane::OnUnhandledTap(const UIEvent& event) {
    // With diagnostics on the popup handling would close the pane (mode 1 without a tap function).
    if (m_popupMode != 0) return 0;
    return QorPopupDlg::OnUnhandledTap(event);
}
