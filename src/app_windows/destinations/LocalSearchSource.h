// The rows of the local-search results ("LocalSearchDS"): result i of the client's last page becomes
// row i. Rows built from a template fill its "Name", "Description" and "Distance"; plain rows show the
// name beside a numbered dot, numbered from 1 like the map's points.
//
// Threads: UI thread only; the client's results are read after its call ended (event 70), when no
// call runs.
#pragma once

#include <cstdint>

#include "widgets/UIDataSource.h"

class LocalSearchClient;

class LocalSearchDS final : public UIDataSource {
public:
    static constexpr const char16_t* kNumberedIcon = u"numbered_dots_sm";

    // Null client: no rows.
    LocalSearchDS(uint32_t eventId, LocalSearchClient* client);
    ~LocalSearchDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    LocalSearchClient* m_client;
};
