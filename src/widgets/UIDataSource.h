// The row model behind every list-like widget. A concrete source knows how many rows it has and how to
// fill one; the base caches the rows (at most 150, all fetched at once), makes a widget per row from the
// owner's row template, keeps the selection and tells its owner when rows or selection change.
//
// Threads: everything but DataChanged (and OnEvent, which calls it) belongs to the user-interface
// thread. DataChanged only counts under the source's lock when it runs elsewhere and asks the UI thread
// for a refresh through event 9 (application event 66), so a worker never touches the cache.
//
// A concrete source subscribes to its event id with Subscribe() at the end of its most derived
// constructor and calls Unsubscribe() first in its destructor: a module's send must reach neither a
// half-built nor a dying source.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "widgets/WidgetHost.h"

class QorWidget;
class UICfgDecl;

constexpr uint32_t kEventDataSourceRequest = 7;
constexpr uint32_t kEventPostAppEvent = 9;
constexpr uint32_t kAppEventDataChanged = 66;

// One row, copied by value. Columns 0-4 of a list are the five strings in this order.
struct DSItem {
    static constexpr uint32_t kColumns = 5;

    CWideString text[3];
    CWideString styleSuffix;
    CWideString iconName;
    int32_t iconIndex = 0;
    // Base-layout units; below 1: the whole image at its own width.
    int32_t iconWidth = 0;
    // The number a numbered icon carries (0: none) and the icon's horizontal offset (unscaled units).
    int32_t iconNumber = 0;
    int32_t iconOffset = 0;
    uint8_t enabled = 1;
    int32_t value = 0;
    QorWidget* rowWidget = nullptr;

    // Column c's string (texts, then the style suffix and the icon name); empty past the fifth.
    const CWideString& Column(uint32_t c) const;
};

// The payload of event 7: a widget asks for the source of a name; the factory stores a new one.
class DataSourceRequest final : public CEventPayload {
public:
    explicit DataSourceRequest(const CWideString& name) : CEventPayload(kPayloadWidgetSource), name(name) {}
    CWideString name;
    class UIDataSource* result = nullptr;
};

class UIDataSource : public CEventListener {
public:
    static constexpr uint32_t kMaxRows = 150;
    static constexpr uint32_t kGrowBy = 8;

    explicit UIDataSource(uint32_t eventId);
    ~UIDataSource() override;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;
    // Sources that own a row list append a copy (then DataChanged) or empty it; the base ignores both.
    virtual void AddRow(const DSItem& item);
    virtual void ClearRows();
    virtual uint32_t GetCount() = 0;
    // Fills the cached record of the row; its row widget is there already.
    virtual void FillRow(uint32_t index, DSItem& item) = 0;

    void SetOwner(QorWidget* owner);
    // "styles_datasource\" + name as the row template; empty or unknown: no row widgets.
    void SetRowStyle(const CWideString& name);
    void Refresh();
    // 1 when the cache was rebuilt.
    int32_t Cache_Sync();
    // Copies the row into item (fetching it when needed); nothing at or past the row count.
    void GetRow(uint32_t index, DSItem& item);
    QorWidget* GetRowWidget(uint32_t index);
    void Select(int32_t index);
    void Deselect(int32_t index);
    void ClearSelection();
    void NotifySelectionChanged();
    // Any thread.
    void DataChanged();
    // The changes counted so far, read under the lock (any thread).
    uint32_t ChangeCount();
    void SetDataName(const CWideString& name) { m_dataName = name; }

    uint32_t RowCount() const { return m_rows.Count(); }
    const CDynArray<int32_t>& Selection() const { return m_selection; }
    bool IsSelected(int32_t index) const { return m_selection.Find(index) >= 0; }
    bool MultiSelect() const { return m_multiSelect != 0; }
    void SetMultiSelect(bool on) { m_multiSelect = on ? 1 : 0; }
    UICfgDecl* RowTemplate() const { return m_rowTemplate; }
    const CWideString& DataName() const { return m_dataName; }
    QorWidget* Owner() const { return m_owner; }
    // Guards the change count; sources guard their own row lists with it too.
    CritSectionLock& Lock() { return m_lock; }
    // Swaps the suspend flag (the update guard keeps the old one).
    uint8_t SwapSuspendNotify(uint8_t value);

protected:
    void FetchRow(uint32_t index);
    void CreateRowWidget(uint32_t index);
    void FreeRow(uint32_t index);

private:
    void RemoveSelectionAt(uint32_t at);
    void RunHandler(UIFunction function);

    CritSectionLock m_lock;
    uint8_t m_multiSelect = 0;
    CDynArray<int32_t> m_selection{kGrowBy};
    CDynArray<DSItem*> m_rows{kGrowBy};
    uint32_t m_syncedChangeCount = 0;
    uint32_t m_changeCount = 1;
    QorWidget* m_owner = nullptr;
    UICfgDecl* m_rowTemplate = nullptr;
    UIFunction m_onSelectionChange = nullptr;
    UIFunction m_onDataChange = nullptr;
    uint8_t m_suspendNotify = 0;
    CWideString m_dataName;
};

// A source of the rows added to it and nothing more: what tools and fuzz targets answer event 7 with,
// so that static lists show without the program's data-source factory.
class HeldRowsSource final : public UIDataSource {
public:
    // An id no module sends.
    static constexpr uint32_t kNoModuleEvent = 166;

    HeldRowsSource();
    ~HeldRowsSource() override;
    void AddRow(const DSItem& item) override;
    void ClearRows() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    void FreeHeld();
    CDynArray<DSItem*> m_held{kGrowBy};
};

// Holds back the notifications of a widget's source for a batch of changes; ending it with a kept
// value of 0 refreshes once.
class DataSourceUpdateGuard {
public:
    DataSourceUpdateGuard(uint8_t value, QorWidget* widget);
    ~DataSourceUpdateGuard();
    DataSourceUpdateGuard(const DataSourceUpdateGuard&) = delete;
    DataSourceUpdateGuard& operator=(const DataSourceUpdateGuard&) = delete;

private:
    uint8_t m_saved = 0;
    QorWidget* m_widget;
};

// Which thread runs the user interface: the application installs its own test (its nested loops move
// the UI from thread to thread). Without one, the thread that installed the widget host is the UI thread.
using UiThreadTest = bool (*)();
void SetUiThreadTest(UiThreadTest test);
bool IsWidgetUiThread();
