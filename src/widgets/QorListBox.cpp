#include "widgets/QorListBox.h"

#include <algorithm>
#include <climits>

#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorScrollbar.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIGraphics.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

constexpr uint32_t kActivate = 33;
constexpr uint32_t kClick = 45;
constexpr uint32_t kHeld = 53;
// Left-aligned and vertically centred.
constexpr uint32_t kTextAnchorWest = 4;
constexpr uint32_t kImageWhole = 64;
constexpr uint32_t kDrawFocusedFlag = 2;
constexpr uint32_t kDrawDisabledFlag = 1;

int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Base-layout length to screen pixels.
int32_t ScaleWidth(int32_t units) {
    return GetUIGraphics().ScaleX(units);
}

int32_t StyleIndexOr0(GuiDrawContext* context, const CWideString& name) {
    const int32_t index = context->FindStyleIndex(name.GetNarrowText());
    return index < 0 ? 0 : index;
}

bool StyleKnown(GuiDrawContext* context, const CWideString& name) {
    return context->FindStyleIndex(name.GetNarrowText()) >= 0;
}

// The decimal number at the start of a piece; 0 for an empty or non-numeric piece.
int32_t PieceNumber(const char16_t* p, uint32_t n) {
    uint32_t i = 0;
    while (i < n && p[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (p[i] == u'-' || p[i] == u'+')) negative = p[i++] == u'-';
    int64_t v = 0;
    for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i)
        v = std::min<int64_t>(v * 10 + (p[i] - u'0'), INT16_MAX);
    return int32_t(negative ? -v : v);
}

} // namespace

QorListBox::QorListBox(const CWideString& declPath) : QorScrollableWidget(WidgetKind::kListBox, declPath) {
    UICfgDecl* d = Decl();
    SetRowHeight(GetUIGraphics().ScaleY(d->GetInt(UIKeyword(UIKw::kItemh), kDefaultRowHeight)));
    SetDrawType(d->GetString(UIKeyword(UIKw::kDrawtype), UIKeyword(UIKw::kListbox)));
    ReadColumnWidths(d->GetString(UIKeyword(UIKw::kColumnWidths), CWideString::FromInt(0)));
}

QorListBox::~QorListBox() {
    if (GuiRoot* root = GetGuiRoot(); root != nullptr && m_popupOwner != nullptr && IsOpenPopupList())
        root->SetOpenPopup(nullptr);
    // A dialog may delete the list while it is open: its drop-down must not choose from it afterwards.
    if (m_popupOwner != nullptr) m_popupOwner->PopupListGone();
    m_columns.ResetStorage();
}

void QorListBox::SetRowHeight(int32_t pixels) {
    if (pixels <= 0) {
        ShowUIConfigError(this, "QorListBox::SetRowHeight() -- Listboxes require a row height greater than 0; "
                                "defaulting to 1.");
        pixels = 1;
    }
    m_rowHeight = uint16_t(std::min<int32_t>(pixels, UINT16_MAX));
}

void QorListBox::ReadColumnWidths(const CWideString& text) {
    m_columns.SetCount(0);
    const char16_t* p = text.GetBuffer();
    const uint32_t n = text.GetLength();
    for (uint32_t at = 0; at <= n && m_columns.Count() < kMaxColumns;) {
        uint32_t end = at;
        while (end < n && p[end] != u';')
            ++end;
        const int32_t units = PieceNumber(p + at, end - at);
        Column column{0, 0};
        if (units != 0) {
            // A negative width keeps its column fixed but empty.
            column.width = std::max(0, ScaleWidth(units));
            column.fixed = 1;
        }
        m_columns.Append(column);
        at = end + 1;
    }
    DistributeColumns();
}

void QorListBox::DistributeColumns() {
    int64_t remainder = int64_t(Viewport().right) - Viewport().left;
    if (remainder < 0) remainder = 0;
    uint32_t flexible = 0;
    int32_t last = -1;
    for (uint32_t i = 0; i < m_columns.Count(); ++i) {
        Column& c = m_columns[i];
        if (c.fixed) {
            remainder = std::max<int64_t>(0, remainder - c.width);
        } else {
            c.width = 0;
            ++flexible;
            last = int32_t(i);
        }
    }
    if (remainder < 1 || flexible < 1) return;
    const int64_t share = remainder / flexible;
    for (uint32_t i = 0; i < m_columns.Count(); ++i)
        if (!m_columns[i].fixed) m_columns[i].width = int32_t(share);
    m_columns[uint32_t(last)].width = int32_t(share + remainder % flexible);
}

// ---- geometry ----

ShortRect QorListBox::RowRect(int32_t row) {
    const int64_t h = m_rowHeight;
    const ShortRect content = ContentRect();
    const WidgetPoint origin = GetChildOrigin();
    const int64_t top = int64_t(row) * h;
    return ShortRect{Clamp16(int64_t(content.left) + origin.x), Clamp16(top + origin.y),
                     Clamp16(int64_t(content.right) + origin.x), Clamp16(top + h + 1 + origin.y)};
}

void QorListBox::GetContentBounds(ShortRect* out) {
    const ShortRect own = GetRect();
    ShortRect bar;
    GetScrollbarRect(&bar);
    const int64_t width = int64_t(own.right) - own.left - (int64_t(bar.right) - bar.left);
    const int64_t rows = DataSource() != nullptr ? DataSource()->RowCount() : 0;
    *out = ShortRect{0, 0, Clamp16(width), Clamp16(rows * m_rowHeight)};
}

int32_t QorListBox::UpdateScrollGeometry() {
    const int32_t changed = QorScrollableWidget::UpdateScrollGeometry();
    if (changed) DistributeColumns();
    return changed;
}

void QorListBox::CreateScrollbar() {
    QorScrollableWidget::CreateScrollbar();
    if (QorScrollbar* bar = Scrollbar()) bar->SetButtonStep(m_rowHeight);
}

ShortRect QorListBox::AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget) {
    if (UIDataSource* source = DataSource(); source != nullptr && forWidget != nullptr) {
        for (uint32_t i = 0; i < source->RowCount(); ++i)
            if (source->GetRowWidget(i) == forWidget) return RowRect(int32_t(i));
    }
    return QorScrollableWidget::AnchorRect(east, south, west, north, forWidget);
}

void QorListBox::EnsureRowVisible(int32_t row) {
    const int64_t h = m_rowHeight;
    const int64_t top = int64_t(row) * h, bottom = top + h + 1;
    const ShortRect view = Viewport();
    int64_t d = 0;
    if (top < view.top) d = top - view.top;
    else if (bottom > view.bottom) d = bottom - view.bottom;
    if (d != 0) ScrollBy(0, Clamp16(d), StepQuarter);
}

// ---- selection and input ----

bool QorListBox::CanFocus() {
    // The widget base's answer: a list takes taps and keys whether or not it scrolls.
    return QorWidget::CanFocus() && DataSource() != nullptr && DataSource()->RowCount() > 0;
}

void QorListBox::OnSelectionChanged() {
    UIDataSource* source = DataSource();
    const int32_t first = source != nullptr && source->Selection().Count() > 0 ? source->Selection()[0] : 0;
    EnsureRowVisible(first);
    SetState(kNeedsRedraw, true);
}

void QorListBox::SelectRowAt(WidgetPoint point) {
    UIDataSource* source = DataSource();
    if (source == nullptr) return;
    const int64_t y = int64_t(point.y) - GetChildOrigin().y;
    if (y < 0) {
        source->ClearSelection();
        return;
    }
    const int64_t row = y / m_rowHeight;
    if (row >= int64_t(source->RowCount())) {
        source->ClearSelection();
        return;
    }
    DSItem item;
    source->GetRow(uint32_t(row), item);
    if (item.enabled) source->Select(int32_t(row));
    else source->ClearSelection();
}

int32_t QorListBox::HandleEvent(const UIEvent& event) {
    switch (event.code) {
    case kActivate:
        SetState(kPressed, false);
        FireClick();
        return 1;
    case kClick:
        // A release that no press on this list began.
        if (!TestState(kPressed, false)) return 1;
        SetState(kPressed, false);
        SelectRowAt(event.point);
        FireClick();
        return 1;
    case kHeld:
        SelectRowAt(event.point);
        return QorScrollableWidget::HandleEvent(event);
    default: return QorScrollableWidget::HandleEvent(event);
    }
}

int32_t QorListBox::MoveFocus(int32_t dx, int32_t dy) {
    UIDataSource* source = DataSource();
    if (source != nullptr && source->RowCount() > 0 && dx == 0 && dy != 0) {
        const int32_t count = int32_t(source->RowCount());
        int32_t target;
        if (source->Selection().Count() > 0) target = source->Selection()[0] + dy;
        else target = dy > 0 ? 0 : count - 1;
        if (target >= 0 && target < count) {
            source->Select(target);
            return 1;
        }
    }
    // Past either end the focus leaves the list.
    return QorWidget::MoveFocus(dx, dy);
}

bool QorListBox::IsOpenPopupList() {
    GuiRoot* root = GetGuiRoot();
    return m_popupOwner != nullptr && root != nullptr && root->OpenPopup() == m_popupOwner;
}

void QorListBox::FireClick() {
    if (IsOpenPopupList()) m_popupOwner->ChooseFromPopup();
    ConfigStore* store = GetConfigStore();
    if (store != nullptr && store->GetInt("User Settings", "FeedbackSoundEnabled") != 0)
        Speech::Instance().PlayAudioFile(UIKeyword(UIKw::kSoundDefault).GetBuffer(), kClickSoundMode, false);
    RunUIFunction(OnClickFunction());
}

void QorListBox::CollectTexts(VoiceCommandList& list) {
    UIDataSource* source = DataSource();
    if (source == nullptr) return;
    Language* language = GetLanguage();
    for (uint32_t i = 0; i < source->RowCount(); ++i) {
        DSItem row;
        source->GetRow(i, row);
        for (uint32_t c = 0; c < m_columns.Count(); ++c) {
            const CWideString& text = row.Column(c);
            if (text.IsEmpty()) continue;
            VoiceCommandEntry entry;
            entry.text = language ? language->TranslateMarkedText(text) : text;
            if (entry.text.IsEmpty()) continue;
            entry.name = Name();
            list.AppendCopy(&entry);
        }
    }
}

int32_t QorListBox::QueryTree(int32_t value) {
    if (!TestState(kVisible, true)) return 0;
    UIDataSource* source = DataSource();
    if (source == nullptr) {
        int32_t any = 0;
        for (uint32_t i = 0; i < GetChildCount(); ++i)
            if (QorWidget* child = Child(i)) any |= child->QueryTree(value);
        return any;
    }
    CDynArray<int32_t> values{8};
    GetSelectedValues(values);
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->ApplyBoundSetting(source->DataName(), values) : 0;
}

// ---- the pop-up slide ----

void QorListBox::StartPopupMotion() {
    const bool opening = IsOpenPopupList();
    int32_t distance = GetRect().bottom - GetRect().top;
    if (m_opensUpward) distance = -distance;
    if (!opening) distance = -distance;
    WidgetMotion motion;
    motion.mode = opening ? MotionMode::kSlideIn : MotionMode::kSlideOut;
    motion.redraw = kPopupRedrawWord;
    motion.step = StepQuarter;
    motion.remaining[1] = Clamp16(distance);
    motion.period = kPopupPeriodMs;
    motion.animating = 1;
    StartMotion(motion);
    SetState(kNeedsRedraw, true);
}

void QorListBox::OnMotionFinished() {
    const WidgetMotion motion = CurrentMotion();
    if (motion.mode != MotionMode::kSlideOut || motion.redraw != kPopupRedrawWord) return;
    Stop();
    Remove();
}

// ---- drawing ----

void QorListBox::DrawBackground(GuiDrawContext* context) {
    if (context == nullptr) return;
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
    context->SelectStyle(StyleIndexOr0(context, style.textStyle), nullptr);
    const ShortRect content = ContentRect();
    const WidgetPoint origin = GetChildOrigin();
    context->DrawRect(ShortRect{Clamp16(int64_t(content.left) + origin.x), Clamp16(int64_t(content.top) + origin.y),
                                Clamp16(int64_t(content.right) + origin.x),
                                Clamp16(int64_t(content.bottom) + origin.y)});
}

void QorListBox::SelectRowStyle(GuiDrawContext* context, const DSItem& row, bool selected) {
    const CWideString& base = WidgetStyleTable::Instance().Get(LayoutStyleIndex()).textStyle;
    if (selected && row.enabled) {
        SelectTextStyle(context, base, kDrawFocusedFlag);
        return;
    }
    if (!row.enabled) {
        SelectTextStyle(context, base, kDrawDisabledFlag);
        return;
    }
    CWideString name = base;
    name.Append(row.styleSuffix);
    if (!StyleKnown(context, name)) name = base;
    context->SelectStyle(StyleIndexOr0(context, name), nullptr);
}

QorListBox::RowLayout QorListBox::LayoutRow(const DSItem& row, const ShortRect& rect, int32_t imageW, int32_t imageH,
                                            bool rightToLeft) {
    RowLayout out;
    const int32_t inset = ScaleWidth(kInset);
    const bool framed = !TestState(kSlicedStrip, false) && row.iconWidth >= 1;
    out.hasIcon = !row.iconName.IsEmpty() && imageW > 0;
    int32_t iconRoom = 0;
    if (out.hasIcon) {
        const int32_t drawnW = framed ? ScaleWidth(row.iconWidth) : imageW;
        // The measured picture is in screen pixels already (only a framed width is in layout units),
        // and the text keeps the row's inset from it.
        iconRoom = row.iconWidth >= 1 ? ScaleWidth(row.iconWidth) : imageW + inset;
        const int64_t top = rect.top + (int64_t(rect.bottom) - rect.top - imageH) / 2;
        const int64_t left = rightToLeft ? int64_t(rect.right) - inset - drawnW : int64_t(rect.left) + inset;
        out.icon = ShortRect{Clamp16(left), Clamp16(top), Clamp16(left + drawnW), Clamp16(top + imageH)};
    }
    int64_t x = rect.left;
    const uint32_t n = m_columns.Count();
    for (uint32_t k = 0; k < n && k < kMaxColumns; ++k) {
        const uint32_t c = rightToLeft ? n - 1 - k : k;
        const int32_t width = m_columns[c].width;
        if (width <= 0) continue;
        int64_t left = x + inset, right = x + width - inset;
        if (c == 0) {
            if (rightToLeft) right -= iconRoom;
            else left += iconRoom;
        }
        out.text[c] = ShortRect{Clamp16(left), rect.top, Clamp16(std::max(left, right)), rect.bottom};
        out.shown[c] = true;
        x += width;
    }
    return out;
}

void QorListBox::DrawRow(GuiDrawContext* context, int32_t index, const ShortRect& rect) {
    UIDataSource* source = DataSource();
    DSItem row;
    source->GetRow(uint32_t(index), row);
    const bool selected = source->Selection().Count() > 0 && source->Selection()[0] == index;
    SelectRowStyle(context, row, selected);
    context->DrawRect(rect);
    int32_t imageW = 0, imageH = 0;
    const uint32_t flags = GetImageFlags(false);
    if (!row.iconName.IsEmpty() &&
        !GetUIGraphics().ImageSize(row.iconName, &context->Style(), flags, row.iconIndex, &imageW, &imageH))
        imageW = imageH = 0;
    const bool rtl = LanguageIsArabic();
    const RowLayout layout = LayoutRow(row, rect, imageW, imageH, rtl);
    if (layout.hasIcon) {
        const bool framed = !TestState(kSlicedStrip, false) && row.iconWidth >= 1;
        ImageRequest request;
        request.name = row.iconName.GetBuffer();
        request.flags = flags | (framed ? 0 : kImageWhole);
        request.index = row.iconIndex;
        request.style = &context->Style();
        ImageCache* cache = GetImageCache();
        if (ImageRef* image = cache ? cache->GetImage(request) : nullptr)
            context->DrawImage(layout.icon, image, framed ? ScaleWidth(row.iconWidth) : 0, row.iconIndex,
                               framed ? 0 : 1);
    }
    uint8_t sizes[kAutoShrinkSizes];
    for (uint32_t i = 0; i < kAutoShrinkSizes; ++i)
        sizes[i] = AutoShrinkSize(i);
    for (uint32_t c = 0; c < m_columns.Count() && c < kMaxColumns; ++c) {
        const CWideString& text = row.Column(c);
        if (!layout.shown[c] || text.IsEmpty()) continue;
        context->DrawWidgetText(layout.text[c], text, this, kTextAnchorWest, sizes, TextMaxLines());
    }
}

void QorListBox::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    DrawBackground(context);
    UIDataSource* source = DataSource();
    if (source == nullptr) return;
    const ShortRect own = GetRect();
    const int32_t w = own.right - own.left, h = own.bottom - own.top;
    for (uint32_t i = 0; i < source->RowCount(); ++i) {
        const ShortRect r = RowRect(int32_t(i));
        const int32_t left = std::max<int32_t>(r.left, 0), right = std::min<int32_t>(r.right, w);
        const int32_t top = std::max<int32_t>(r.top, 0), bottom = std::min<int32_t>(r.bottom, h);
        if (right > left && bottom > top) DrawRow(context, int32_t(i), r);
    }
}

void QorListBox::RenderScrollLayer() {
    const WidgetPoint origin = GetChildOrigin();
    GuiDrawContext* context = BeginLayerPaint(GuiOrigin{Clamp16(-int64_t(origin.x)), Clamp16(-int64_t(origin.y))});
    if (context == nullptr) return;
    const ShortRect content = ContentRect();
    const ShortRect shown{Clamp16(int64_t(content.left) + origin.x), Clamp16(int64_t(content.top) + origin.y),
                          Clamp16(int64_t(content.right) + origin.x), Clamp16(int64_t(content.bottom) + origin.y)};
    context->SetClip(shown);
    DrawBackground(context);
    if (UIDataSource* source = DataSource()) {
        for (uint32_t i = 0; i < source->RowCount(); ++i)
            DrawRow(context, int32_t(i), RowRect(int32_t(i)));
        for (uint32_t i = 0; i < source->RowCount(); ++i) {
            QorWidget* widget = source->GetRowWidget(i);
            if (widget != nullptr && widget->TestState(kVisible, false)) widget->Paint(context, shown);
        }
    }
    EndLayerPaint(context);
}
