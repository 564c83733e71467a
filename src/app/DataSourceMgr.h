// The list data sources by name. A UI document names the source of a list ("favds", "TACityDS", ...);
// the widget asks for it through event 7 and the application answers with DataSourceMgr::CreateDataSource.
// The screens that own the rows register a maker for each of their names, so the shell links none of
// them; a name nobody registered still gets a source that keeps the rows it is given (a list declared
// with static rows shows them), after the report "Invalid DS name: %s" unless the name is empty.
//
// Threads: makers may register from any thread (the manager's lock); CreateDataSource runs on the
// user-interface thread, outside that lock, since a maker may itself ask the manager.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/StrHashMap.h"
#include "widgets/UIDataSource.h"

// Rows kept by the source itself, in the order added. A filtered source rebuilds its rows when its
// refresh event carries the filter's value (kind 1 or 2; -1 stands for an event without a payload);
// a source without a filter counts a data change on every refresh event, as any source does.
class ItemListDataSource : public UIDataSource {
public:
    static constexpr uint32_t kGrowBy = 8;

    // Without a filter; subscribed when built.
    explicit ItemListDataSource(uint32_t eventId);
    ~ItemListDataSource() override;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    void AddRow(const DSItem& item) override;
    void ClearRows() override;
    uint32_t GetCount() override;
    // The kept row's fields; the cached record keeps its own row widget, which takes the row's text
    // when it has none. Nothing past the end.
    void FillRow(uint32_t index, DSItem& item) override;

    bool HasFilter() const { return m_hasFilter; }
    int32_t Filter() const { return m_filter; }

protected:
    // For subclasses that fill their rows themselves: not subscribed yet, so the most derived
    // constructor calls Subscribe() once it is whole.
    ItemListDataSource(uint32_t eventId, int32_t filter);
    // The subclass's rows, appended with AddRow.
    virtual void FillRows() {}

private:
    CDynArray<DSItem*> m_items{kGrowBy}; // owned; under the source's lock
    int32_t m_filter = 0;
    bool m_hasFilter = false;
};

// Makes the source of a name (one maker may serve several names); null only without memory.
using DataSourceMaker = UIDataSource* (*)(const CWideString& name);

class DataSourceMgr {
public:
    static constexpr uint32_t kBuckets = 17;
    // The refresh event of the source a name without a maker gets.
    static constexpr uint32_t kFallbackRefreshEvent = 90;

    DataSourceMgr();
    ~DataSourceMgr();
    DataSourceMgr(const DataSourceMgr&) = delete;
    DataSourceMgr& operator=(const DataSourceMgr&) = delete;

    // A new source that belongs to the caller: the maker registered for the name (compared exactly,
    // case included), or the fallback list; null when the allocation failed.
    UIDataSource* CreateDataSource(const CWideString& name);
    // false when the name has a maker already (the first stays) or without memory.
    bool Register(const CWideString& name, DataSourceMaker maker);
    uint32_t MakerCount();

private:
    DataSourceMaker FindMaker(const CWideString& name);

    CritSectionLock m_lock;
    StrHashMap m_makers{kBuckets, true, StrHashMap::kFullText};
};

// The manager, made on the first call; null without memory.
DataSourceMgr* GetDataSourceMgr();
// The application's end: the manager and its registrations go.
void DeleteDataSourceMgr();
