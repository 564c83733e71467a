// The friend list over a scripted friend table: its order, the greyed friends, and friends the table
// drops while their rows are shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DataSourceMgr.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/FriendSources.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// A reference-counted friend whose state a test can change while a list shows it. It must come
// from HeapNew, as the last Release frees it with HeapDelete, and its count starts at 0, so the
// first AddRef makes the first owner.
class Friend final : public FriendRecord {
public:
    Friend(int32_t id, const char16_t* alias, bool web, bool online)
        : m_id(id), m_alias(alias), m_web(web), m_online(online) {}
    int32_t AddRef() override { return ++m_refs; }
    int32_t Release() override {
        // The count is copied out because the object, m_refs included, is gone after the delete.
        const int32_t left = --m_refs;
        if (left == 0) HeapDelete(this);
        return left;
    }
    int32_t Id() override { return m_id; }
    bool IsWebUser() override { return m_web; }
    bool IsOnline() override { return m_online; }
    bool IsBlocked() override { return blocked; }
    bool IsPending() override { return pending; }
    int32_t HoursToExpiry() override { return hours; }
    CWideString Alias() override { return W(m_alias.c_str()); }
    CWideString StatusText() override { return W(u"On the road"); }
    CWideString StatusIcon() override { return W(m_online ? u"friend_online" : u"friend_offline"); }

    bool blocked = false;
    bool pending = false;
    // 24 hours left means not expired; the test sets 0 to make a web user expire.
    int32_t hours = 24;

private:
    int32_t m_id;
    std::u16string m_alias;
    bool m_web;
    bool m_online;
    int32_t m_refs = 0;
};

// Holds one reference to each friend it lists, and CopyAll gives the caller another. That second
// reference is what lets a list keep its rows after the table has dropped them.
class Table final : public FriendTable {
public:
    ~Table() override { Drop(); }
    Friend* Add(Friend* f) {
        f->AddRef();
        friends.push_back(f);
        return f;
    }
    // Gives up the table's references and forgets the friends. One that a list still holds lives
    // on, and the next CopyAll returns none.
    void Drop() {
        for (Friend* f : friends)
            f->Release();
        friends.clear();
    }
    bool CopyAll(std::vector<FriendRecord*>* out) override {
        for (Friend* f : friends) {
            // Taken for the receiver, which has to release each record it was given.
            f->AddRef();
            out->push_back(f);
        }
        return true;
    }
    std::vector<Friend*> friends;
};

class FriendSourcesTest : public uitest::UICfgTest {
protected:
    FriendSourcesTest() {
        WritePack(
            {{"error", "[this]\n"},
             {"guimain", uitest::kGuiMainDocument},
             {"friendrow", "[this]\n[Alias]\n\"widget\"=\"label\"\n[StatusMessage]\n\"widget\"=\"label\"\n"
                           "[StatusIcon]\n\"widget\"=\"label\"\n[FriendCheck]\n\"widget\"=\"label\"\n"}});
        Manager();
        RegisterListDataSources(GetDataSourceMgr());
        SetFriendTable(&m_table);
    }
    // The table is unset in the body of the destructor, before the member m_table is destroyed, so
    // the list code isn't left with a pointer to a dead object.
    ~FriendSourcesTest() override {
        SetFriendTable(nullptr);
        DeleteDataSourceMgr();
    }
    // The row widget of row i, filled; its children's texts.
    std::string Shown(UIDataSource* list, uint32_t i, QorWidget* row, int32_t* value = nullptr) {
        // Fills the one row widget that all calls share, so the widget shows whichever row was
        // asked for last. The item's value, handed out on request, is the friend's id.
        DSItem item;
        item.rowWidget = row;
        list->FillRow(i, item);
        if (value != nullptr) *value = item.value;
        QorWidget* alias = row->FindChild(W(u"Alias"), true);
        return alias != nullptr ? Narrow(alias->Text()) : "(no alias)";
    }

    Table m_table;
};

// Added in mixed order so that each rule has work to do. Device users Anna and Carl are online and
// go by alias, Bea is offline and follows; the web users come after them, Zoe online before Ben
// offline. The ids 4, 3, 2, 1, 5 confirm the same order.
TEST_F(FriendSourcesTest, DeviceUsersComeFirstOnlineBeforeOfflineThenByAlias) {
    m_table.Add(HeapNew<Friend>(1, u"Zoe", true, true));
    m_table.Add(HeapNew<Friend>(2, u"Bea", false, false));
    m_table.Add(HeapNew<Friend>(3, u"Carl", false, true));
    m_table.Add(HeapNew<Friend>(4, u"Anna", false, true));
    m_table.Add(HeapNew<Friend>(5, u"Ben", true, false));
    UIDataSource* list = GetDataSourceMgr()->CreateDataSource(W(u"FriendListDS"));
    QorWidget* row = BuildPlainWidget(W(u"friendrow"), nullptr, false);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->FindChild(W(u"Alias"), true), nullptr);
    ASSERT_EQ(list->GetCount(), 5u);
    std::vector<std::string> order;
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < 5; ++i) {
        int32_t id = 0;
        order.push_back(Shown(list, i, row, &id));
        ids.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Anna", "Carl", "Bea", "Zoe", "Ben"}));
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 3, 2, 1, 5}));
    DSItem plain;
    list->FillRow(0, plain);
    EXPECT_TRUE(plain.text[0].IsEmpty()) << "a row without its template shows nothing";

    // Greyed: an expired web user, a blocked or pending device user; the check box only for friends
    // neither pending nor blocked.
    m_table.friends[0]->hours = 0;
    m_table.friends[1]->pending = true;
    Shown(list, 3, row);
    EXPECT_TRUE(row->FindChild(W(u"Alias"), true)->TestState(WidgetState::kDisabled, false)) << "Zoe expired";
    Shown(list, 2, row);
    EXPECT_TRUE(row->FindChild(W(u"StatusMessage"), true)->TestState(WidgetState::kDisabled, false));
    EXPECT_FALSE(row->FindChild(W(u"FriendCheck"), true)->TestState(WidgetState::kVisible, false));
    Shown(list, 0, row);
    EXPECT_FALSE(row->FindChild(W(u"Alias"), true)->TestState(WidgetState::kDisabled, false));
    EXPECT_EQ(Narrow(row->FindChild(W(u"StatusIcon"), true)->Icon()), "friend_online");

    // The table drops every friend: the shown rows stay readable until the list reloads.
    m_table.Drop();
    EXPECT_EQ(Shown(list, 4, row), "Ben");
    // This event makes the list reload from the table, which is now empty, so the count falls from
    // 5 to 0.
    GetEventBus()->Send(103, nullptr);
    EXPECT_EQ(list->GetCount(), 0u);
    DeleteWidget(row);
    HeapDelete(list);
}

} // namespace
