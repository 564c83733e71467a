#include "app_windows/destinations/SignPanelSources.h"

#include <cstring>

#include "app/AppCustomWidgets.h"
#include "link/LinkModule.h"
#include "region/RouteCoder.h"
#include "widgets/QorWidget.h"

namespace signsources {

const char* DirectionName(uint32_t attribute) {
    return region::RouteCoder::DirectionText(int32_t(attribute >> kDirectionShift));
}

const char* ModifierName(uint32_t attribute) {
    return region::RouteCoder::SuffixText(int32_t((attribute >> kModifierShift) & kModifierMask));
}

} // namespace signsources

namespace {

// Every list of shields shows the same row; the driving documents, which many screens load without
// the row styles, need not name it.
constexpr const char16_t* kShieldRowStyle = u"shield_row";

QorWidget* Child(QorWidget* row, const char16_t* name) {
    CWideString wanted;
    wanted.Assign(name);
    return row->FindChild(wanted, false);
}

// The text shown, or the widget hidden for an empty text.
void ShowText(QorWidget* widget, bool shown, const char* text) {
    if (widget == nullptr) return;
    widget->SetState(WidgetState::kVisible, shown);
    if (!shown) return;
    CWideString wide;
    wide.AssignNarrow(text);
    widget->SetText(wide);
}

} // namespace

// ---- route shields ----

RouteShieldDS::RouteShieldDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

RouteShieldDS::~RouteShieldDS() {
    Unsubscribe();
}

void RouteShieldDS::SetShields(const RouteNumRecord* entries, uint32_t count, uint8_t style) {
    m_count = 0;
    m_anyDirection = false;
    m_style = style;
    const uint32_t take = entries == nullptr ? 0 : count < signsources::kMaxShields ? count : signsources::kMaxShields;
    for (uint32_t i = 0; i < take; ++i) {
        // The rows name directions and modifiers from the coder's tables: have it built before they load.
        if (region::RouteCoderSlot* slot = Link_GetRouteCoderSlot()) region::RouteCoder::Get(*slot);
        if (uint32_t(entries[i].code) > signsources::kDirectionFree) m_anyDirection = true;
        m_entries[m_count++] = entries[i];
    }
    if (RowTemplate() == nullptr) {
        CWideString style;
        style.Assign(kShieldRowStyle);
        SetRowStyle(style);
    }
    DataChanged();
}

uint32_t RouteShieldDS::GetCount() {
    return m_count;
}

void RouteShieldDS::FillRow(uint32_t index, DSItem& item) {
    QorWidget* row = item.rowWidget;
    if (row == nullptr) return;
    auto* shield = dynamic_cast<RouteShieldWidget*>(Child(row, u"shield"));
    if (shield == nullptr) return;
    const uint32_t attribute = index < m_count ? uint32_t(m_entries[index].code) : 0;
    if (attribute == 0) {
        row->SetState(WidgetState::kVisible, false);
        return;
    }
    shield->SetShield(m_entries[index], m_style);
    shield->SetState(WidgetState::kNeedsRedraw, true);
    ShowText(Child(row, u"shield_dir"), m_anyDirection, signsources::DirectionName(attribute));
    const char* modifier = signsources::ModifierName(attribute);
    const bool modified = (attribute & signsources::kValueMask) >= signsources::kModifiedValue &&
                          int32_t(std::strlen(modifier)) >= signsources::kModifierMinChars;
    ShowText(Child(row, u"shield_mod"), modified, modifier);
}

// ---- sign arrows ----

SignArrowsDS::SignArrowsDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

SignArrowsDS::~SignArrowsDS() {
    Unsubscribe();
}

void SignArrowsDS::SetArrowCount(uint32_t count) {
    m_count = count;
    DataChanged();
}

uint32_t SignArrowsDS::GetCount() {
    return m_count;
}

void SignArrowsDS::FillRow(uint32_t, DSItem& item) {
    // SetIconIndex asks for a redraw only when the frame changes.
    if (item.rowWidget != nullptr) item.rowWidget->SetIconIndex(signsources::kArrowFrame);
}
