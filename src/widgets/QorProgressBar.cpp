#include "widgets/QorProgressBar.h"

#include <algorithm>
#include <cstdlib>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/Rounding.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"

using namespace WidgetState;
using wideliteral::Wide;

namespace {

constexpr const char16_t* kDefaultStem = u"progress";
constexpr const char16_t* kOnSuffix = u"_on";
constexpr const char16_t* kOffSuffix = u"_off";
constexpr const char16_t* kNameSeparator = u";";
// Sent when the operation ends without reaching its range.
constexpr int32_t kProgressEnded = 13;
constexpr double kPercentToShare = 0.01;
constexpr int32_t kSecondsPerHour = 3600;
constexpr int32_t kSecondsPerMinute = 60;
// The idle motion never ticks; the segment motions step every millisecond.
constexpr int32_t kIdlePeriodMs = WidgetMotion::kNoTimer;
constexpr int32_t kSegmentPeriodMs = 1;
const uint32_t kOpaque = 255;

// The part of the time text for one unit: "<n> <unit>", with "s" when plural, translated as a whole.
CWideString TimePart(int32_t n, const char16_t* unit, bool plural) {
    CWideString part = CWideString::FromInt(n);
    part.Append(u" ");
    part.Append(unit);
    if (plural) part.Append(u"s");
    if (Language* language = GetLanguage()) part = language->TranslateMarkedText(part);
    return part;
}

bool ImageWidth(const CWideString& name, int32_t* width) {
    int32_t w = 0, h = 0;
    if (!GetUIGraphics().ImageSize(name, nullptr, 0, 0, &w, &h)) return false;
    *width = w;
    return true;
}

// A lent handle of the image, or null.
ImageRef* LentImage(const CWideString& name) {
    ImageCache* cache = GetImageCache();
    return cache != nullptr ? cache->GetImage(name.GetBuffer()) : nullptr;
}

} // namespace

CWideString TimeToCompleteText(uint32_t seconds) {
    CWideString text;
    if (seconds == 0) return text;
    text = GetGuiDataString(Wide(u"text"), Wide(u"timetocomplete"));
    text.Append(u" ");
    const int32_t h = int32_t(seconds / kSecondsPerHour);
    const int32_t m = int32_t((seconds % kSecondsPerHour) / kSecondsPerMinute);
    const int32_t s = int32_t(seconds % kSecondsPerMinute);
    if (h > 0) {
        text.Append(TimePart(h, u"Hour", h > 1));
        text.Append(u", ");
    }
    if (m > 0) {
        text.Append(TimePart(m, u"Minute", m != 1));
        text.Append(u", ");
    }
    text.Append(TimePart(s, u"Second", s > 1));
    return text;
}

QorProgressBar::QorProgressBar(const CWideString& declPath) : QorAnimatedWidget(WidgetKind::kProgressBar, declPath) {
    RawState(kInactive, true);
    UICfgDecl* d = Decl();
    const CWideString& empty = UIKeyword(UIKw::kEmptyText);
    m_autoHide = d->GetInt(UIKeyword(UIKw::kAutohide), 1) != 0 ? 1 : 0;
    RawState(kPenDraw, d->GetInt(UIKeyword(UIKw::kPendraw), 0) != 0);
    const CWideString stem = d->GetString(UIKeyword(UIKw::kBar), Wide(kDefaultStem));
    m_onName = stem;
    m_onName.Append(kOnSuffix);
    m_offName = stem;
    m_offName.Append(kOffSuffix);
    const CWideString linked = d->GetString(UIKeyword(UIKw::kLinkedwidgets), empty);
    for (uint32_t at = 0; at < linked.GetLength();) {
        int32_t end = linked.Find(kNameSeparator, int32_t(at));
        if (end < 0) end = int32_t(linked.GetLength());
        CWideString name = linked.Mid(int32_t(at), end - int32_t(at));
        if (!name.IsEmpty()) m_linked.AppendCopy(&name);
        at = uint32_t(end) + 1;
    }
    m_message1 = d->GetString(UIKeyword(UIKw::kMessagewidget1), empty);
    m_message2 = d->GetString(UIKeyword(UIKw::kMessagewidget2), empty);
    m_timeWidget = d->GetString(UIKeyword(UIKw::kTimeremainingwidget), empty);
    LoadImages();

    const CWideString event = d->GetString(UIKeyword(UIKw::kEventname), empty);
    if (event.IsEmpty()) {
        m_progress.Copy(nullptr);
    } else {
        ProgressHandle named(event.GetNarrowText());
        m_progress.Assign(named);
    }
    m_progress.AddListener(this);

    WidgetMotion idle;
    idle.mode = MotionMode::kScroll;
    idle.step = StepQuarter;
    idle.period = kIdlePeriodMs;
    StartMotion(idle);
}

QorProgressBar::~QorProgressBar() {
    m_progress.RemoveListener(this);
}

void QorProgressBar::LoadImages() {
    m_onWidth = 0;
    m_offWidth = 0;
    const bool on = ImageWidth(m_onName, &m_onWidth);
    const bool off = ImageWidth(m_offName, &m_offWidth);
    if (!on || !off)
        ShowUIConfigError(this, "Missing progress bar images: %S or %S", m_onName.GetBuffer(), m_offName.GetBuffer());
}

int32_t QorProgressBar::UpdateProgress() {
    if (m_onWidth <= 0) return 0;
    const ShortRect r = GetRect();
    const int32_t segments = (int32_t(r.right) - r.left) / m_onWidth;
    const int32_t filled = RoundToInt(double(int64_t(segments) * m_progress.GetPercent()) * kPercentToShare);
    int32_t changed = 0;
    if (filled != m_filled) {
        const int16_t distance = int16_t(int64_t(m_onWidth) * (filled - m_filled));
        WidgetMotion motion;
        motion.mode = distance >= 1 ? MotionMode::kReveal : MotionMode::kHide;
        motion.step = StepQuarter;
        motion.remaining[0] = distance;
        motion.period = kSegmentPeriodMs;
        motion.animating = segments == filled ? 1 : 0;
        StartMotion(motion);
        m_filled = filled;
        changed = 1;
    }
    // The segment count follows as well: the layer holds that many on images.
    if (segments != m_segments) {
        SetState(kNeedsRedraw, true);
        m_segments = segments;
        changed = 1;
    }
    return changed;
}

bool QorProgressBar::Apply(uint32_t pending) {
    const uint8_t wasShown = m_shown;
    bool changed = (pending & kPendingTexts) != 0;
    if ((pending & kPendingUpdate) != 0 && UpdateProgress() != 0) changed = true;
    if ((pending & kPendingShow) != 0) m_shown = 1;
    if ((pending & kPendingHide) != 0) m_shown = 0;
    return changed || m_shown != wasShown;
}

void QorProgressBar::OnProgress(int32_t code, int32_t value) {
    uint32_t pending = 0;
    switch (code) {
    case kProgressAdvanced:
    case kProgressRangeSet:
    case kProgressRangeReduced:
    case kProgressRangeIncreased:
    case kProgressPositionSet: pending = kPendingUpdate | kPendingShow; break;
    case kProgressTitle:
    case kProgressDetail: pending = kPendingTexts | kPendingShow; break;
    case kProgressCancelled:
    case kProgressEnded: pending = kPendingHide; break;
    default: return;
    }
    if (IsWidgetUiThread()) {
        if (Apply(pending)) RefreshTexts(value != 0);
        return;
    }
    // The later of a show and a hide wins when both wait.
    const uint32_t drop = (pending & kPendingShow) ? kPendingHide : (pending & kPendingHide) ? kPendingShow : 0;
    uint32_t old = m_pending.load(std::memory_order_relaxed);
    while (!m_pending.compare_exchange_weak(old, (old & ~drop) | pending, std::memory_order_acq_rel)) {}
    CProgress* progress = m_progress.GetProgress();
    AppEventPayload payload(kAppEventProgress, progress != nullptr ? progress->CreationId() : 0, 0, 0);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventPostAppEvent, &payload);
}

void QorProgressBar::OnRefresh() {
    Apply(m_pending.exchange(0, std::memory_order_acq_rel));
    RefreshTexts(false);
}

void QorProgressBar::SetTextOf(QorWidget* dialog, const CWideString& name, const CWideString& text) {
    if (name.IsEmpty() || dialog == nullptr) return;
    if (QorWidget* widget = dialog->FindChild(name, true)) widget->SetText(text);
}

void QorProgressBar::RefreshTexts(bool redraw) {
    const bool shown = m_shown != 0;
    SetState(kVisible, shown);
    QorWidget* dialog = GetDialog(0);
    for (uint32_t i = 0; i < m_linked.Count(); ++i) {
        const CWideString* name = m_linked.GetAt(i);
        QorWidget* widget = dialog != nullptr ? dialog->FindChild(*name, true) : nullptr;
        if (widget != nullptr) widget->SetState(kVisible, shown);
        else ShowUIConfigError(this, "Can't find LinkedWidget named '%S'", name->GetBuffer());
    }
    CWideString title, detail;
    uint32_t remaining = 0;
    if (CProgress* progress = m_progress.GetProgress()) {
        CLockGuard hold(*progress->Owner());
        title = progress->Title();
        detail = progress->Detail();
        remaining = progress->RemainingSeconds();
    }
    SetTextOf(dialog, m_message1, title);
    SetTextOf(dialog, m_message2, detail);
    if (!m_timeWidget.IsEmpty()) SetTextOf(dialog, m_timeWidget, TimeToCompleteText(remaining));
    if (redraw)
        if (GuiRoot* root = GetGuiRoot()) root->UpdateScreen();
}

void QorProgressBar::Layout(GuiDrawContext*, uint32_t) {
    UpdateProgress();
}

void QorProgressBar::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    const bool on = IsPaintingToLayer() != 0;
    const int32_t width = on ? m_onWidth : m_offWidth;
    ImageRef* image = width > 0 ? LentImage(on ? m_onName : m_offName) : nullptr;
    if (image == nullptr) return;
    for (int32_t k = 0; k < m_segments; ++k) {
        const int16_t x = int16_t(std::min<int64_t>(int64_t(k) * width, INT16_MAX));
        context->DrawImage(ShortRect{x, 0, x, 0}, image, 0, 0, 1);
    }
}

void QorProgressBar::Detach() {
    m_progress.RemoveListener(this);
    // Late notifications of the named progress reach nobody.
    ProgressHandle fresh;
    fresh.Copy(nullptr);
    m_progress.Assign(fresh);
    QorAnimatedWidget::Detach();
}

void QorProgressBar::Reload() {
    QorAnimatedWidget::Reload();
    LoadImages();
    m_segments = 0;
    m_filled = 0;
}

void QorProgressBar::LayoutLayer() {
    if (m_onWidth <= 0) return;
    const ShortRect r = GetRect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    {
        CLockGuard hold(m_lock);
        m_drawOffset = {0, 0};
        const int32_t shown = std::abs(int32_t(int64_t(m_filled) * m_onWidth - m_current.remaining[0]));
        m_sourceRect = Rect{0, 0, shown, h};
        GfxLayer::SetRect(Rect{0, 0, w, h});
    }
    if (Manager() != nullptr) GetMaskSurface();
}

void QorProgressBar::RenderToLayer() {
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{0, 0});
    if (context == nullptr) return;
    Surface* mask = GetMaskSurface();
    Surface* image = GetImageSurface();
    if (image != nullptr) image->FillRectColor(nullptr, 0, 0, nullptr);
    if (mask != nullptr) mask->FillRectColor(nullptr, 0, 0, nullptr);
    Draw(context);
    EndLayerPaint(context);
    ImageRef* on = m_onWidth > 0 ? LentImage(m_onName) : nullptr;
    if (mask == nullptr || on == nullptr || on->mask == nullptr) return;
    const Rect source{0, 0, on->width, on->height};
    const int32_t opaque = int32_t(kOpaque);
    for (int32_t k = 0; k < m_segments; ++k) {
        const Point at{k * m_onWidth, 0};
        const Point maskAt{0, 0};
        mask->BltMasked(&at, on->mask, &source, on->mask, &maskAt, 0, &opaque);
    }
}

void QorProgressBar::OnMotionFinished() {
    if (m_autoHide != 0) {
        CProgress* progress = m_progress.GetProgress();
        bool complete = false;
        if (progress != nullptr) {
            CLockGuard hold(*progress->Owner());
            complete = progress->Position() >= progress->Range();
        }
        if (complete) m_shown = 0;
    }
    RefreshTexts(false);
}
