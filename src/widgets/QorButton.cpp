#include "widgets/QorButton.h"

#include <algorithm>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "platform/kernel/Clock.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

// The input codes a button answers itself (the dialog's and the root's names where they have one).
namespace Code {
constexpr uint32_t kChar = DialogEvent::kChar;
constexpr uint32_t kActivate = DialogEvent::kActivate;
constexpr uint32_t kClick = GuiEvent::kPointerEnd45;
constexpr uint32_t kPress = DialogEvent::kPenDown;
constexpr uint32_t kHoldTick = 53;
} // namespace Code

constexpr char16_t kSpace = u' ';
constexpr char16_t kHotKeySeparator = u';';
constexpr int32_t kSoftKey1 = 1;
constexpr int32_t kSoftKey2 = 2;
constexpr int32_t kBackKey = 3;
// What the show request carries besides the name.
constexpr uint32_t kShowRequestValue = 0xFFFFFFFF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kOpaque = 255;

const CWideString& Kw(UIKw entry) {
    return UIKeyword(entry);
}

void PlatformPause(uint32_t ms) {
    platform::Sleep(ms);
}

QorButton::PauseFunction g_pause = &PlatformPause;

UIEvent ButtonEvent(uint32_t code) {
    return UIEvent{code, -1, 0, platform::GetTickCount(), {0, 0}};
}

} // namespace

// ---- ClickListenerList ----

ClickListenerList::~ClickListenerList() = default;

void ClickListenerList::Add(ClickListener* listener) {
    m_listeners.Append(listener);
}

int32_t ClickListenerList::Remove(ClickListener* listener) {
    if (listener == nullptr) {
        m_listeners.SetCount(0);
        return 1;
    }
    for (uint32_t i = 0; i < m_listeners.Count(); ++i) {
        if (m_listeners[i] != listener) continue;
        for (uint32_t j = i; j + 1 < m_listeners.Count(); ++j)
            m_listeners[j] = m_listeners[j + 1];
        m_listeners.SetCount(m_listeners.Count() - 1);
        return 1;
    }
    return 0;
}

void ClickListenerList::NotifyAll(int32_t code) {
    // A listener may leave the list while it is told: the next one then stands where it stood.
    for (uint32_t i = 0; i < m_listeners.Count();) {
        ClickListener* listener = m_listeners[i];
        if (listener != nullptr) listener->OnClickNotify(code);
        if (i < m_listeners.Count() && m_listeners[i] == listener) ++i;
    }
}

// ---- construction ----

QorButton::QorButton(const CWideString& declPath) : QorButton(declPath, WidgetKind::kButton) {}

QorButton::QorButton(const CWideString& declPath, uint8_t kind) : QorAnimatedWidget(kind, declPath) {
    ReadButtonKeys();
}

QorButton::~QorButton() = default;

void QorButton::ReadButtonKeys() {
    UICfgDecl* d = Decl();
    if (d == nullptr) return;
    SetState(kPenDraw, d->GetInt(Kw(UIKw::kPendraw), 0) != 0);
    SetState(kAutoRepeat, d->GetInt(Kw(UIKw::kAutorepeat), 0) != 0);
    m_widgetToShow = d->GetString(Kw(UIKw::kWidget2show), Kw(UIKw::kEmptyText));
    m_closeDialog = d->GetInt(Kw(UIKw::kClosedlg), 0) != 0 ? 1 : 0;
    if (d->GetInt(Kw(UIKw::kCheckmode), 0) != 0) SetState(kToggleable, true);
}

void QorButton::SetClickPause(PauseFunction pause) {
    g_pause = pause != nullptr ? pause : &PlatformPause;
}

QorExecButton::QorExecButton(const CWideString& declPath) : QorButton(declPath, WidgetKind::kExecButton) {
    if (UICfgDecl* d = Decl()) {
        m_proc = d->GetString(Kw(UIKw::kProc), Kw(UIKw::kEmptyText));
        m_args = d->GetString(Kw(UIKw::kArgs), Kw(UIKw::kEmptyText));
    }
}

QorExecButton::~QorExecButton() = default;

// ---- loading ----

void QorButton::Initialize() {
    // The dialog's hot keys and soft keys are taken once, however often the tree initialises.
    const bool first = !TestState(kInitialized, false);
    QorAnimatedWidget::Initialize();
    if (!first) return;
    auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0));
    if (dialog == nullptr) return;
    UICfgDecl* d = Decl();
    RegisterHotKeys(dialog);
    const int32_t softKey = d->GetInt(Kw(UIKw::kSoftkey), 0);
    if (softKey == kSoftKey1 || softKey == kSoftKey2 || softKey == kBackKey) dialog->SetSoftKeyButton(softKey, this);
    // Soft-key buttons stand for a key and are not shown as ordinary buttons.
    if (softKey >= 1) SetState(kInactive, true);
    if (d->GetInt(Kw(UIKw::kBackarrow), 0) != 0) dialog->SetSoftKeyButton(kBackKey, this);
    // A button standing for a source's choice loads showing row 0. Select drops a single-selection
    // source's earlier choice and tells the owner, which takes the row's text and icon.
    UIDataSource* source = DataSource();
    if (source != nullptr && source->RowCount() > 0 && !source->IsSelected(0)) source->Select(0);
}

void QorButton::RegisterHotKeys(QorDlg* dialog) {
    const CWideString& keys = Decl()->GetString(Kw(UIKw::kHotkey), Kw(UIKw::kEmptyText));
    if (keys.IsEmpty()) return;
    const char16_t* p = keys.GetBuffer();
    const uint32_t n = keys.GetLength();
    // Every piece between separators gives its first unit; an empty piece gives 0.
    for (uint32_t at = 0; at <= n;) {
        uint32_t end = at;
        while (end < n && p[end] != kHotKeySeparator)
            ++end;
        dialog->RegisterHotKey(end > at ? uint16_t(p[at]) : 0, this);
        at = end + 1;
    }
}

void QorButton::PreloadConfigs() {
    if (!m_widgetToShow.IsEmpty()) UICfgMgr::Instance().QueuePreload(m_widgetToShow);
    QorAnimatedWidget::PreloadConfigs();
}

void QorButton::SetPopupName(const CWideString& name) {
    m_widgetToShow = name;
}

void QorButton::SetCloseDlg(int32_t close) {
    m_closeDialog = close != 0 ? 1 : 0;
}

// ---- state and input ----

int32_t QorButton::SetState(uint32_t bits, bool on) {
    const int32_t changed = QorAnimatedWidget::SetState(bits, on);
    if (changed == 0 || (bits != kPressed && bits != kFocused)) return changed;
    if (on) {
        StartMotion(WidgetMotion::Idle());
    } else if (WidgetHost* host = Host()) {
        // The next prepare pass stops the layer once neither look needs it.
        host->RequestPrepare();
    }
    SetState(kNeedsRedraw, true);
    return changed;
}

int32_t QorButton::HandleEvent(const UIEvent& event) {
    switch (event.code) {
    case Code::kChar:
        if (event.parameter == kSpace) Click();
        return 1;
    case Code::kActivate: Click(); return 1;
    case Code::kClick:
        if (!TestState(kPressed, false)) return 0;
        SetState(kPressed, false);
        if (TestState(kToggleable, false)) SetState(kToggled, !TestState(kToggled, false));
        ForwardToParent(event);
        OnClicked();
        return 1;
    case Code::kHoldTick:
        ForwardToParent(event);
        if (TestState(kAutoRepeat, false)) OnClicked();
        return 1;
    default: return QorAnimatedWidget::HandleEvent(event);
    }
}

void QorButton::Click() {
    if (QorWidget* parent = Parent()) parent->EnsureVisibility(this);
    HandleEvent(ButtonEvent(Code::kPress));
    g_pause(kClickPauseMs);
    HandleEvent(ButtonEvent(Code::kClick));
}

int32_t QorButton::InvokeHotKey(int32_t, int32_t) {
    Click();
    return 1;
}

void QorButton::OnClicked() {
    QorWidget* dialog = GetDialog(0);
    const bool wasModal = dialog != nullptr && dialog->TestState(kModal, false);

    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetInt("User Settings", "FeedbackSoundEnabled") != 0)
        Speech::Instance().PlayAudioFile(Kw(UIKw::kSoundDefault).GetBuffer(), kPlayModeAsync, false);

    SpeakText(SpeechPrompt());
    m_listeners.NotifyAll(0);
    RunUIFunction(OnClickFunction());

    if (!m_widgetToShow.IsEmpty()) {
        GuiRoot* root = GetGuiRoot();
        QorWidget* top = root != nullptr ? root->GetTopDialog(true) : nullptr;
        const CWideString topName = top != nullptr ? top->Name() : CWideString();
        if (!m_widgetToShow.Equals(topName)) {
            TextEventPayload request(kShowRequestValue, m_widgetToShow);
            if (CEventBus* bus = GetEventBus()) bus->Send(kEventShowDialog, &request);
        }
    }

    // A handler that ended the dialog's modal run has closed it already.
    if (m_closeDialog != 0 && dialog != nullptr && !(wasModal && !dialog->TestState(kModal, false)))
        CloseOwningDialog();
}

// ---- voice commands ----

void QorButton::CollectTexts(VoiceCommandList& list) {
    // The widget base's entry (skipped when an equal one is there), then the children.
    if (!TestState(kInactive, false) && !(Text().IsEmpty() && AltText().IsEmpty())) AddVoiceCommandEntry(list);
    else QorAnimatedWidget::CollectTexts(list);
}

// ---- data sources ----

void QorButton::OnDataRefreshed() {
    ShowSelectedRow();
}

void QorButton::OnSelectionChanged() {
    ShowSelectedRow();
}

void QorButton::ShowSelectedRow() {
    const int32_t index = GetSelectedIndex();
    if (index >= 0 && DataSource() != nullptr) {
        DSItem row;
        DataSource()->GetRow(uint32_t(index), row);
        SetText(row.text[0]);
        SetIcon(row.iconName, 0);
    }
    SetState(kNeedsRedraw, true);
}

// ---- drawing and the layer ----

void QorButton::Draw(GuiDrawContext* context) {
    QorWidget::Draw(context);
    if (context == nullptr || IsPaintingToLayer() || !IsBusy()) return;
    // The drawing thread shows the layer only over the topmost dialog; below it the pressed look is
    // composited here, with the rest of the dialog.
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && GetDialog(0) != root->GetTopDialog(true)) QorAnimatedWidget::Draw(context->Target());
}

void QorButton::LayoutLayer() {
    const ShortRect r = QorWidget::GetRect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    {
        CLockGuard hold(m_lock);
        m_drawOffset = {0, 0};
        m_sourceRect = Rect{std::min(0, w), std::min(0, h), std::max(0, w), std::max(0, h)};
        GfxLayer::SetRect(Rect{0, 0, w, h});
    }
    if (Manager() != nullptr) GetMaskSurface();
}

void QorButton::UpdateLayerVisibility() {
    if (TestState(kPressed, false) || TestState(kFocused, false)) QorAnimatedWidget::UpdateLayerVisibility();
    else Stop();
}

void QorButton::RenderLayer() {
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{0, 0});
    if (context == nullptr) return;
    const WidgetStyle& layout = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    SelectTextStyle(context, layout.textStyle, GetDrawState(context));
    const DrawStyle style = context->Style();
    if (Surface* image = context->Target()) {
        const Rect whole = GfxLayer::GetRect();
        image->SetClipRect(&whole);
        image->FillRectColor(&whole, style.fillColour, 0, nullptr);
    }
    QorWidget::Draw(context);
    RenderMask(context, style);
    EndLayerPaint(context);
}

void QorButton::RenderMask(GuiDrawContext* context, const DrawStyle& style) {
    Surface* mask = GetMaskSurface();
    if (mask == nullptr) return;
    mask->SetClipRect(nullptr);
    mask->FillRectColor(nullptr, 0, 0, nullptr);
    const ShortRect r = QorWidget::GetRect();
    if (TestState(kPenDraw, false)) {
        // The shape the style draws, in white: the engine's styles have no "keep this value" entries,
        // so the shape's own values stay and every colour becomes white. A gradient of white is a
        // plain white fill, which needs no cached gradient picture.
        DrawStyle white = style;
        white.lineColour = white.fillColour = white.extraColour = white.textColour = kWhite;
        for (uint32_t& colour : white.gradientColours)
            colour = kWhite;
        if (white.fillKind == kFillGradientDown || white.fillKind == kFillGradientRight) white.fillKind = kFillSolid;
        white.alpha = kOpaque;
        white.imageName = nullptr;
        context->PushTarget(mask);
        context->PushState(mask);
        context->PushStyle(white);
        context->DrawRectXYWH(0, 0, r.right - r.left, r.bottom - r.top);
        context->PopStyle();
        context->PopState();
        context->PopTarget();
    }
    const CWideString& name = Background();
    ImageCache* cache = name.IsEmpty() ? nullptr : GetImageCache();
    ImageRef* image = cache != nullptr ? cache->GetImage(name.GetBuffer(), GetImageFlags(true), &style) : nullptr;
    if (image != nullptr) CoverMaskWithImage(mask, image, TestState(kFocused, false));
}

void QorButton::CoverMaskWithImage(Surface* mask, ImageRef* image, bool shrink) {
    if (mask == nullptr || image == nullptr) return;
    const int32_t w = image->width, h = image->height;
    if (w <= 0 || h <= 0) return;
    const Rect source{0, 0, w, h};
    // An image of 2 * inset or less on a side has no smaller rectangle: it is taken as it is.
    const bool smaller = shrink && w > 2 * kFocusInset && h > 2 * kFocusInset;
    const Rect at = smaller ? Rect{kFocusInset, kFocusInset, w - kFocusInset, h - kFocusInset} : source;
    if (image->mask == nullptr) {
        mask->FillRectColor(&at, kWhite, 0, nullptr);
        return;
    }
    // The image's own mask, drawn through itself: where it covers, it adds to what the shape left.
    const Point maskAt{0, 0};
    const int32_t opaque = kOpaque;
    if (smaller) {
        mask->StretchBltMasked(&at, image->mask, &source, image->mask, &maskAt, 0, &opaque);
    } else {
        const Point origin{0, 0};
        mask->BltMasked(&origin, image->mask, &source, image->mask, &maskAt, 0, &opaque);
    }
}
