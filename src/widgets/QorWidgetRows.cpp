// The widget's rows: its data source by name (event 7), the static rows its declaration lists, and the
// queries and selections the screens make through the widget. Every query answers a neutral value
// without a source or for an index out of range.
#include <climits>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIDataSource.h"
#include "widgets/UIKeywordTable.h"

namespace {

// Optional sign and digits only, within 32 bits; anything else is not a whole number.
bool ParseWholeNumber(const CWideString& text, int32_t* out) {
    const char16_t* p = text.GetBuffer();
    const uint32_t n = text.GetLength();
    uint32_t i = 0;
    bool negative = false;
    if (i < n && (p[i] == u'-' || p[i] == u'+')) negative = p[i++] == u'-';
    if (i == n) return false;
    int64_t value = 0;
    for (; i < n; ++i) {
        if (p[i] < u'0' || p[i] > u'9') return false;
        value = value * 10 + (p[i] - u'0');
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    *out = int32_t(value);
    return true;
}

// The decimal number at the start of the text (sign, digits, stopping at anything else); 0 without one.
int32_t LeadingNumber(const char16_t* p, uint32_t n) {
    uint32_t i = 0;
    while (i < n && (p[i] == u' ' || p[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == u'-' || p[i] == u'+')) negative = p[i++] == u'-';
    int64_t value = 0;
    for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i)
        if (value <= int64_t(INT32_MAX) + 1) value = value * 10 + (p[i] - u'0');
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return int32_t(value);
}

bool KilometresSet() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

} // namespace

uint32_t QorWidget::GetChildCount() const {
    uint32_t n = m_children.Count();
    if (m_dataSource != nullptr && m_dataSource->RowTemplate() != nullptr) n += m_dataSource->RowCount();
    return n;
}

void QorWidget::ReplaceDataSource(UIDataSource* source) {
    UIDataSource* old = m_dataSource;
    m_dataSource = source;
    HeapDelete(old);
}

void QorWidget::CreateDataSource() {
    ReplaceDataSource(nullptr);
    const CWideString name = Decl()->GetString(UIKeyword(UIKw::kDatasource), UIKeyword(UIKw::kEmptyText));
    // Most widgets name no source: asking the factory for "" would only log an invalid name each time.
    if (name.IsEmpty()) return;
    DataSourceRequest request(name);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventDataSourceRequest, &request);
    if (request.result == nullptr) return;
    m_dataSource = request.result;
    m_dataSource->SetOwner(this);
    LoadDeclaredRows(Decl());
    if (m_dataSource != nullptr) m_dataSource->Refresh();
}

void QorWidget::LoadDeclaredRows(UICfgDecl* decl) {
    if (decl == nullptr) return;
    CWideString dataName = decl->GetString(UIKeyword(UIKw::kData), UIKeyword(UIKw::kEmptyText));
    if (dataName.IsEmpty()) dataName = m_name;
    if (dataName.IsEmpty()) return;
    DataSourceUpdateGuard guard(1, this);
    if (m_dataSource == nullptr) return;
    UICfgMgr& manager = UICfgMgr::Instance();
    const CWideString path = CWideString::Concat(UIKeyword(UIKw::kUiDsPrefix), dataName);
    UICfgDecl* list = nullptr;
    if (KilometresSet()) {
        CWideString km = path;
        km.Append(u"_km");
        list = manager.FindDecl(km, false, true);
        if (list == manager.DefaultDecl()) list = nullptr;
    }
    if (list == nullptr) list = manager.FindDecl(path, false, true);
    const CWideString& empty = UIKeyword(UIKw::kEmptyText);
    for (int32_t n = 0; list != nullptr && list != manager.DefaultDecl() && n < INT32_MAX; ++n) {
        const CWideString& entry = list->GetString(CWideString::FromInt(n), empty);
        if (entry.IsEmpty()) break;
        DSItem item;
        const int32_t split = entry.Find(u";");
        const char16_t* p = entry.GetBuffer();
        const uint32_t length = entry.GetLength();
        const uint32_t textLength = split < 0 ? length : uint32_t(split);
        if (textLength > 0) item.text[0].Assign(p, int32_t(textLength));
        if (split >= 0) item.value = LeadingNumber(p + split + 1, length - uint32_t(split) - 1);
        if (m_dataSource == nullptr) CreateDataSource();
        if (m_dataSource == nullptr) break;
        m_dataSource->AddRow(item);
    }
    if (m_dataSource != nullptr) m_dataSource->SetDataName(dataName);
}

void QorWidget::CopyRowsFrom(QorWidget* other) {
    CreateDataSource();
    UIDataSource* from = other != nullptr ? other->m_dataSource : nullptr;
    // A widget of the empty declaration (a drop-down's pop-up) names no source: the copy needs one.
    if (m_dataSource == nullptr && from != nullptr) {
        m_dataSource = HeapNew<HeldRowsSource>();
        if (m_dataSource != nullptr) m_dataSource->SetOwner(this);
    }
    if (m_dataSource == nullptr || other == nullptr) return;
    if (from != nullptr) m_dataSource->SetDataName(from->DataName());
    if (from != nullptr) {
        DataSourceUpdateGuard guard(1, this);
        for (uint32_t i = 0; i < from->RowCount() && m_dataSource != nullptr; ++i) {
            DSItem row;
            from->GetRow(i, row);
            // The other list's row widget stays its own.
            row.rowWidget = nullptr;
            m_dataSource->AddRow(row);
        }
    }
    if (m_dataSource == nullptr) return;
    UICfgDecl* rowTemplate = from != nullptr ? from->RowTemplate() : nullptr;
    m_dataSource->SetRowStyle(rowTemplate != nullptr ? rowTemplate->Name() : CWideString());
    SelectFoundRow(other->GetSelectedIndex());
}

void QorWidget::SelectFoundRow(int32_t index) {
    UIDataSource* source = m_dataSource;
    if (source == nullptr || index < 0 || uint32_t(index) >= source->RowCount() || source->IsSelected(index)) return;
    source->Select(index);
}

int32_t QorWidget::GetRowCount() {
    return m_dataSource != nullptr ? int32_t(m_dataSource->RowCount()) : 0;
}

int32_t QorWidget::GetSelectedIndex() {
    if (m_dataSource == nullptr || m_dataSource->Selection().Count() == 0) return -1;
    return m_dataSource->Selection()[0];
}

void QorWidget::GetSelection(CDynArray<int32_t>& out) {
    out.SetCount(0);
    out.SetDefaultItem(-1);
    if (m_dataSource == nullptr) return;
    const CDynArray<int32_t>& selection = m_dataSource->Selection();
    for (uint32_t i = 0; i < selection.Count(); ++i)
        out.Append(selection[i]);
}

void QorWidget::GetSelectedValues(CDynArray<int32_t>& out) {
    GetSelection(out);
    for (uint32_t i = 0; i < out.Count(); ++i)
        out[i] = GetRowValue(out[i]);
}

int32_t QorWidget::GetSelectedValue() {
    const int32_t index = GetSelectedIndex();
    return index < 0 ? 0 : GetRowValue(index);
}

int32_t QorWidget::GetRowValue(int32_t index) {
    if (m_dataSource == nullptr || index < 0 || uint32_t(index) >= m_dataSource->RowCount()) return 0;
    DSItem row;
    m_dataSource->GetRow(uint32_t(index), row);
    return row.value;
}

CWideString QorWidget::GetRowText(int32_t index) {
    if (m_dataSource == nullptr || index < 0 || uint32_t(index) >= m_dataSource->RowCount()) return CWideString();
    DSItem row;
    m_dataSource->GetRow(uint32_t(index), row);
    return row.text[0];
}

int32_t QorWidget::FindRowByValue(int32_t value) {
    const int32_t n = GetRowCount();
    for (int32_t i = 0; i < n; ++i)
        if (GetRowValue(i) == value) return i;
    return -1;
}

void QorWidget::SelectRowByValue(int32_t value) {
    SelectFoundRow(FindRowByValue(value));
}

void QorWidget::SelectRowByText(const CWideString& text) {
    const int32_t n = GetRowCount();
    for (int32_t i = 0; i < n; ++i) {
        if (GetRowText(i).Equals(text)) {
            SelectFoundRow(i);
            return;
        }
    }
}

void QorWidget::SelectRowByWidgetName(const CWideString& name) {
    if (m_dataSource == nullptr) return;
    for (uint32_t i = 0; i < m_dataSource->RowCount(); ++i) {
        QorWidget* widget = m_dataSource->GetRowWidget(i);
        if (widget != nullptr && widget->Name().Equals(name)) {
            m_dataSource->Select(int32_t(i));
            return;
        }
    }
}

void QorWidget::AddRow(const CWideString& text) {
    DSItem item;
    item.text[0] = text;
    if (!ParseWholeNumber(text, &item.value)) item.value = 0;
    if (m_dataSource == nullptr) CreateDataSource();
    if (m_dataSource != nullptr) m_dataSource->AddRow(item);
}

CWideString QorWidget::GetDataName() {
    return m_dataSource != nullptr ? m_dataSource->DataName() : CWideString();
}
