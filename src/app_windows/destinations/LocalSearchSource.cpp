/*
 * Shows the search client's results as rows, reading each title, detail and distance from the
 * client at fill time and keeping no copy. The client is not owned and must outlive the source.
 */
#include "app_windows/destinations/LocalSearchSource.h"

#include "dqorutil/WideLiteral.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "widgets/QorWidget.h"

namespace {

using wideliteral::Wide;

void SetChildText(QorWidget* row, const char16_t* name, const CWideString& text) {
    // A template may leave out one of these children; a missing one is skipped.
    if (QorWidget* child = row->FindChild(Wide(name), true)) child->SetText(text);
}

} // namespace

LocalSearchDS::LocalSearchDS(uint32_t eventId, LocalSearchClient* client) : UIDataSource(eventId), m_client(client) {
    Subscribe();
}

LocalSearchDS::~LocalSearchDS() {
    Unsubscribe();
}

uint32_t LocalSearchDS::GetCount() {
    const int32_t count = m_client != nullptr ? m_client->GetCount() : 0;
    // A negative count becomes 0; cast as it is, -1 would turn into 4294967295 rows.
    return count > 0 ? uint32_t(count) : 0;
}

void LocalSearchDS::FillRow(uint32_t index, DSItem& item) {
    if (m_client == nullptr) return;
    const int32_t i = int32_t(index);
    if (QorWidget* row = item.rowWidget) {
        SetChildText(row, u"Name", m_client->GetResultTitle(i));
        // An index past the page keeps the description empty (the client logs the index).
        SetChildText(row, u"Description", m_client->ParameterCheck(i) ? m_client->GetResultDetails(i) : CWideString());
        SetChildText(row, u"Distance", m_client->GetResultDistanceText(i));
        return;
    }
    if (!item.iconName.EqualsText(kNumberedIcon)) item.iconName.Assign(kNumberedIcon);
    // Index 0 gets dot 1. Template rows have returned above and get neither icon nor item text.
    item.iconNumber = i + 1;
    item.text[0] = m_client->GetResultTitle(i);
}
