// What the GUI root does beside the dialog stack: the seconds tick, screen captures, the home screen,
// the platform's input settings, the soft input panel, the modifier keys and the reload of the whole
// user interface. All of it runs on the user-interface thread; the two timers only post their events.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/TimeHelpers.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "platform/kernel/Clock.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UITimer.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

// Events of the bus the root sends.
constexpr uint32_t kBusShowDialog = 2;
constexpr uint32_t kBusSecondsTick = 4;
constexpr uint32_t kBusShowDrivingScreen = 25;
constexpr uint32_t kBusHomeScreenAlone = 165;

// "LaneAssistDebug\FabricateJunctions" at this value makes every capture flag read as set.
constexpr int32_t kFabricateCapturesAll = 2;
// A capture's name, the ".png" aside, is cut to this many characters.
constexpr uint32_t kCaptureNameChars = 127;
constexpr size_t kCapturePrefixBytes = 64;
// Room for a language family's name in UTF-8.
constexpr int32_t kFamilyNameBytes = 128;
constexpr size_t kSettingBytes = 512;
// The touch-screen value that is refused.
constexpr int32_t kRefusedTouchScreen = -1;
constexpr int32_t kModifierCaseMode = 1;
constexpr const char* kGuiStyles = "guistyles";
constexpr const char16_t* kUncapturedDialog = u"default";

using wideliteral::Wide;

// The dialog's own focused widget: the one that takes its keyboard input.
QorWidget* OwnFocus(QorWidget* dialog) {
    auto* d = dynamic_cast<QorDlg*>(dialog);
    return d != nullptr ? d->CapturedWidget() : nullptr;
}

// Dialog names come from documents and SDK clients: a capture must never be written outside its folder.
CWideString SafeCaptureName(const CWideString& name) {
    std::u16string safe;
    const char16_t* text = name.GetBuffer();
    for (uint32_t i = 0; i < name.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u'.' && i + 1 < name.GetLength() && text[i + 1] == u'.') {
            safe += u'_';
            ++i;
        } else {
            safe += c == u'/' || c == u'\\' ? u'_' : c;
        }
    }
    CWideString out;
    out.Assign(safe.c_str(), int32_t(safe.size()));
    return out;
}

CWideString LanguageFamilyName() {
    Language* language = GetLanguage();
    if (language == nullptr) return CWideString();
    char family[kFamilyNameBytes] = {};
    GetLanguageFamilyNameAnsi(language->CurrentLanguageId(), family, kFamilyNameBytes);
    CWideString s;
    s.AssignNarrow(family);
    return s;
}

void SendBus(uint32_t id, CEventPayload* payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

void SendDialogName(const CWideString& name) {
    TextEventPayload payload(0, name);
    SendBus(kBusShowDialog, &payload);
}

} // namespace

// ---- construction and destruction ----

void GuiRoot::ConstructServices() {
    m_uiTimer = HeapNew<UITimer>(this);
    ReadPlatformSettings();
    ConfigStore* store = GetConfigStore();
    captureOnShow = store != nullptr && store->GetInt("ScreenCapture", "CaptureOnPageShow") != 0;
    capturePending = false;
    m_captureEverySecond = false;
    // Started by the application once the user interface runs.
    m_oneSecondTimer = HeapNew<CPeriodicTimer>(kTimerOneSecondId, kTimerOneSecond, kTimerOneSecondPeriodMs, false);
}

void GuiRoot::DestroyServices() {
    if (m_inputPanelSwitch != nullptr && m_inputPanelState != 0) {
        SetRect(0, 0, ScreenWidth(), ScreenHeight());
        m_inputPanelSwitch(0);
        m_inputPanelState = 0;
    }
    if (m_oneSecondTimer != nullptr) m_oneSecondTimer->Pause();
    if (m_uiTimer != nullptr) m_uiTimer->StopTimer();
    HeapDelete(m_oneSecondTimer);
    m_oneSecondTimer = nullptr;
    HeapDelete(m_uiTimer);
    m_uiTimer = nullptr;
}

void GuiRoot::SetScreenSize(int32_t width, int32_t height) {
    m_screenWidth = width;
    m_screenHeight = height;
}

int32_t GuiRoot::ScreenWidth() const {
    const int32_t w = LogicalWidth(m_display);
    return w > 0 ? w : m_screenWidth;
}

int32_t GuiRoot::ScreenHeight() const {
    const int32_t h = LogicalHeight(m_display);
    return h > 0 ? h : m_screenHeight;
}

// ---- the seconds tick ----

void GuiRoot::OnOneSecond() {
    QorWidget* top = GetTopDialog(true);
    if (top != nullptr)
        if (QorWidget* focus = OwnFocus(top)) focus->CheckTimeout();

    UIFunction diagnostics = GetUIFunction(Wide(u"UpdatePaneDiagnostics"));
    if (diagnostics != nullptr && !m_suppressHandlers)
        if (QorWidget* pane = GetRootPane()) diagnostics(pane, pane->GetDialog(0));

    const int32_t before = m_seconds++;
    ValueEventPayload tick{uint32_t(before)};
    SendBus(kBusSecondsTick, &tick);

    if (top != nullptr && GetTopDialog(true) == top) top->CheckTimeout();

    // The held bit, not its reading: while every flag reads as set the tick still asks for its capture.
    if (CaptureFlagReads(CaptureFlag::kEverySecond) && !capturePending) {
        capturePending = true;
        m_forceRepaint = true;
        UpdateScreen();
    }
}

// ---- screen captures ----

uint32_t GuiRoot::CaptureFlags() const {
    return (capturePending ? CaptureFlag::kPending : 0) | (captureOnShow ? CaptureFlag::kOnShow : 0) |
           (m_captureEverySecond ? CaptureFlag::kEverySecond : 0);
}

bool GuiRoot::CaptureFlagReads(uint32_t bit) {
    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetInt("LaneAssistDebug", "FabricateJunctions") == kFabricateCapturesAll)
        return true;
    return (CaptureFlags() & bit) != 0;
}

void GuiRoot::SetCaptureFlag(uint32_t bit, bool on) {
    if (CaptureFlagReads(bit) == on) return;
    if (bit == CaptureFlag::kPending) capturePending = on;
    else if (bit == CaptureFlag::kOnShow) captureOnShow = on;
    else if (bit == CaptureFlag::kEverySecond) m_captureEverySecond = on;
    else return;
    if (on && (bit == CaptureFlag::kPending || bit == CaptureFlag::kEverySecond)) {
        // The capture is taken by a paint, which must happen even when no widget asks for one.
        m_forceRepaint = true;
        UpdateScreen();
    }
}

void GuiRoot::PresentAndCapture() {
    Present();
    if (!CaptureFlagReads(CaptureFlag::kPending)) return;
    QorWidget* top = GetTopDialog(true);
    if (top == nullptr || top->Name().Compare(Wide(kUncapturedDialog), true) == 0) return;

    CalendarTime now{};
    GetLocalTimeFields(&now);
    char prefix[kCapturePrefixBytes];
    std::snprintf(prefix, sizeof prefix, "%02d.%02d.%04d - %02dh.%02dm.%02ds - %x - ", now.month, now.day, now.year,
                  now.hour, now.minute, now.second, platform::GetTickCount());
    CWideString name;
    name.AssignNarrow(prefix);
    name.Append(top->Name());
    if (name.GetLength() > kCaptureNameChars) name.SetLength(int32_t(kCaptureNameChars));
    SaveScreenCapture(name);
}

CWideString GuiRoot::SaveScreenCapture(const CWideString& name) {
    if (name.IsEmpty()) return CWideString();
    CWideString path;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("RootDir", path, true);
    path.Append(u"screen_caps_");
    path.Append(LanguageFamilyName());
    if (!DirectoryExists(path.GetBuffer()))
        if (CFileSystem* fs = GetFileSystem()) fs->CreateDirectoryTree(path.GetBuffer());
    const uint32_t n = path.GetLength();
    const char16_t last = n > 0 ? path.GetBuffer()[n - 1] : 0;
    if (last != u'/' && last != u'\\') path.Append(u"\\");
    path.Append(SafeCaptureName(name));
    path.Append(u".png");
    // A folder that could not be made fails the save; the capture is over all the same.
    m_lastCaptureSaved = m_surface != nullptr && m_surface->SavePng(path.GetBuffer(), nullptr, nullptr, nullptr) == kSurfaceOk;
    m_lastCapturePath = path;
    if (CaptureFlagReads(CaptureFlag::kPending)) capturePending = false;
    return path;
}

// ---- the home screen ----

void GuiRoot::ShowHomeScreen(bool allowSecondScreen) {
    if (!TestState(kModal, false)) return;
    const CWideString home = Config_GetStringObject("Application", "HomeScreen");
    CWideString second = Config_GetStringObject("Application", "HomeScreen2");
    if (second.Equals(home) || !allowSecondScreen) second = CWideString();

    if (home.EqualsText(u"#default")) SendBus(kBusShowDrivingScreen, nullptr);
    else SendDialogName(home);

    ConfigStore* store = GetConfigStore();
    const int32_t contactAsTarget = store != nullptr ? store->GetInt("Application", "ContactAsTarget") : 0;
    if (!second.IsEmpty() && contactAsTarget == 0) SendDialogName(second);
    else SendBus(kBusHomeScreenAlone, nullptr);
}

// ---- platform settings ----

void GuiRoot::ReadPlatformSettings() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) {
        // Nothing to read or to write back: the built-in values.
        m_keyboardType = KeyboardType::kNone;
        touchScreen = 1;
        m_deviceSoftKeyboard = 0;
        return;
    }
    char keyboard[kSettingBytes] = {};
    store->GetString("Hardware", "Keyboard", keyboard, sizeof keyboard);
    // Compared exactly: "QWERTY" is not a value.
    if (std::strcmp(keyboard, "none") == 0) {
        m_keyboardType = KeyboardType::kNone;
    } else if (std::strcmp(keyboard, "phone") == 0) {
        m_keyboardType = KeyboardType::kPhone;
    } else if (std::strcmp(keyboard, "qwerty") == 0) {
        m_keyboardType = KeyboardType::kQwerty;
    } else {
        CWideString value;
        value.AssignNarrow(keyboard);
        // About the settings file, not a declaration: no widget path in front.
        ShowUIConfigError(nullptr, "platform.cfg\\Hardware\\Keyboard = \"%S\"\nUnrecognized value. Using default.",
                          value.GetBuffer());
        m_keyboardType = KeyboardType::kNone;
        Config_SetUserString("Hardware", "Keyboard", "none");
    }

    // The store ignores letter case: "TouchScreen" and "Touchscreen" are one setting.
    const int32_t touch = store->GetInt("Hardware", "TouchScreen");
    if (touch == kRefusedTouchScreen) {
        ShowUIConfigError(nullptr, "platform.cfg\\Hardware\\Touchscreen = \"%i\"\nUnrecognized value. Using default.",
                          touch);
        Config_SetUserInt("Hardware", "Touchscreen", 1);
        touchScreen = 1;
    } else {
        touchScreen = touch != 0 ? 1 : 0;
    }

    m_deviceSoftKeyboard = store->GetInt("Hardware", "UseDeviceSoftKeyboard") != 0 ? 1 : 0;
}

// ---- the soft input panel ----

void GuiRoot::SetSoftInputPanel(int32_t state) {
    if (m_inputPanelSwitch == nullptr || state == m_inputPanelState) return;
    if (m_inputPanelState != 0 && state == 0) SetRect(0, 0, ScreenWidth(), ScreenHeight());
    m_inputPanelSwitch(state);
    m_inputPanelState = state;
}

void GuiRoot::OnSoftInputPanelEvent(int32_t parameter) {
    const uint32_t p = uint32_t(parameter);
    OnSoftInputPanelResize(int32_t(p >> 16), int32_t(p & 0xFFFFu));
}

void GuiRoot::OnSoftInputPanelResize(int32_t type, int32_t size) {
    const int32_t w = ScreenWidth(), h = ScreenHeight();
    // Edges of the room left beside the panel; the panel never takes more than the screen.
    int32_t left = 0, top = 0, right = w, bottom = h;
    if (size > 0 && m_inputPanelState != 0) {
        if (type == InputPanelSide::kBottom) bottom = h - std::min(size, h);
        else if (type == InputPanelSide::kTop) top = std::min(size, h);
        else if (type == InputPanelSide::kLeft) left = std::min(size, w);
        else if (type == InputPanelSide::kRight) right = w - std::min(size, w);
    } else {
        m_inputPanelState = 0;
        SetFocusWidget(nullptr);
    }
    SetRect(left, top, right - left, bottom - top);
}

// ---- modifier keys ----

void GuiRoot::SetModifier(uint8_t* byte, bool on) {
    const uint8_t value = on ? 1 : 0;
    if (*byte == value) return;
    for (uint32_t i = 0; i < m_dialogs.Count(); ++i) {
        QorWidget* focus = OwnFocus(m_dialogs[i]);
        if (focus == nullptr || focus->CaseMode() == kModifierCaseMode) continue;
        // Marks the widget for redrawing, as it changes.
        focus->SetCaseMode(kModifierCaseMode);
    }
    *byte = value;
    SetState(kNeedsRedraw, true);
}

void GuiRoot::SetCapsLock(bool on) {
    SetModifier(&capsLock, on);
}

void GuiRoot::SetShift(bool on) {
    SetModifier(&shift, on);
}

// ---- reload and the display ----

void GuiRoot::ReloadUserInterface() {
    ForgetDeclarations();
    // The store stays the same object and reads its files again: other threads may be reading it.
    ConfigModule::Instance().Reset(true, true);
    WidgetStyleTable::Instance().ReloadAll();

    StyleTable* table = StyleTable::Load(kGuiStyles);
    StyleIndex* names = table != nullptr ? StyleIndex::Create(*table) : nullptr;
    if (m_drawContext != nullptr) m_drawContext->SetStyleTable(table, names);
    if (m_styleNames != nullptr) m_styleNames->Release();
    if (m_styleTable != nullptr) m_styleTable->Release();
    m_styleTable = table;
    m_styleNames = names;

    if (UICfgMgr* configs = UICfgMgr::Current()) {
        configs->PausePreload(true, true);
        configs->ClearPreloadQueue();
        configs->FreeAllDecls();
    }
    Reload();
}

void GuiRoot::OnDisplayChanged(int32_t) {
    // The engine's display record carries the rotation itself; the root's layer is a plain surface.
    if (m_manager == nullptr) return;
    m_display = m_manager->GetDisplayInfo(true);
    const int32_t w = LogicalWidth(m_display), h = LogicalHeight(m_display);
    if (w <= 0 || h <= 0) return;
    if (m_surface == nullptr || m_surface->GetWidth() != w || m_surface->GetHeight() != h) {
        Surface* fresh = m_manager->CreateSizedSurface(w, h);
        if (fresh == nullptr) return;
        fresh->FillRectColor(nullptr, kSurfaceFill, 0, nullptr);
        m_manager->Pause();
        if (m_drawContext != nullptr) {
            if (m_surface == nullptr) {
                m_drawContext->Attach(fresh);
            } else {
                if (m_drawContext->Target() == m_surface) m_drawContext->PopTarget();
                m_drawContext->PushTarget(fresh);
            }
        }
        Surface* old = m_surface;
        m_surface = fresh;
        m_manager->Resume();
        delete old;
    }
    m_forceRepaint = true;
}

void GuiRoot::PaintAll(const ShortRect& screen) {
    if (m_manager != nullptr) m_manager->Pause();
    PaintDialogs(&screen);
    if (m_manager != nullptr) m_manager->Resume();
}
