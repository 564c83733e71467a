// A settings page's radio group on the application's root: its choice loads from and saves to the
// application's settings bindings under the group's data name.
#include <gtest/gtest.h>

#include <vector>

#include "app/AppContainerRoot.h"
#include "app/UIHandlers.h"
#include "app/tests/AppFixture.h"
#include "dqorutil/CEventBus.h"
#include "widgets/QorPagedGroup.h"
#include "widgets/UIDataSource.h"

namespace {

using uitest::W;

// Answers a widget's request for a data source on the event bus with a new held-rows source. A
// null payload is passed over.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

// The bindings are plain functions and cannot capture the fixture, so the saved values reach it
// through this pointer. It is null outside a test, and RecordSave then records nothing.
std::vector<int32_t>* g_saved = nullptr;
void LoadForty(CDynArray<int32_t>& values) {
    values.Append(40);
}
void RecordSave(const CDynArray<int32_t>& values, int32_t& mask) {
    for (uint32_t i = 0; g_saved != nullptr && i < values.Count(); ++i)
        g_saved->push_back(values[i]);
    // An arbitrary answer the test can recognise when it comes back out of QueryTree: 0 | 5 is 5.
    mask |= 5;
}

class GroupBindingTest : public apptest::AppTest {
protected:
    // The callback has to be in place before a page is shown, as the group's source comes from it.
    void SetUp() override {
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        g_saved = &m_saved;
    }
    // The root goes first, while the recorder is still set, and is nulled so that no stale pointer
    // stays in the fixture.
    void TearDown() override {
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        HeapDelete(m_root);
        m_root = nullptr;
        g_saved = nullptr;
    }
    GuiRoot* MakeRoot() override {
        return HeapNew<AppContainerRoot>(platform::window::HWND(0), m_app, nullptr,
                                         static_cast<AppRootServices*>(nullptr));
    }
    std::vector<int32_t> m_saved;
};

TEST_F(GroupBindingTest, TheChoiceLoadsFromTheBindingAndSavesItsSelection) {
    Root({{"page", "[this]\n\"rect\"=\"0 0 240 320\"\n[Choice]\n\"widget\"=\"group\"\n\"autolayout\"=0\n"
                   "\"datasource\"=\"held\"\n\"radiomode\"=1\n\"rect\"=\"0 0 240 200\"\n"},
          {"ui_ds", "[Choice]\n\"0\"=\"A;10\"\n\"1\"=\"B;20\"\n\"2\"=\"C;30\"\n\"3\"=\"D;40\"\n\"4\"=\"E;50\"\n"}});
    RunUIHandlerBinder(m_root, UIBind::kApplication);
    ASSERT_NE(PeekSettingBindingTable(), nullptr);
    // Inserted before the page is shown, so the group finds its binding under its own name
    // whenever it loads.
    ASSERT_TRUE(PeekSettingBindingTable()->Insert(u"Choice", LoadForty, RecordSave));
    QorWidget* page = m_root->ShowDialog(W(u"page"), true);
    auto* group = static_cast<QorPagedGroup*>(page->FindChild(W(u"Choice"), true));
    ASSERT_NE(group, nullptr);
    // The binding gives a row's value, not its index: 40 belongs to "D;40", which is row 3.
    group->BroadcastValue(0);
    EXPECT_EQ(group->GetSelectedIndex(), 3);
    // Row 1 is "B;20", so the save hands the binding 20, and QueryTree returns the mask the
    // binding set.
    group->DataSource()->Select(1);
    EXPECT_EQ(group->QueryTree(0), 5) << "the binding's answer";
    EXPECT_EQ(m_saved, (std::vector<int32_t>{20}));
}

} // namespace
