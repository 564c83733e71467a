// Every page a driver opens can be left: by its Back or close button, by Escape (the dialogs' Back key
// on its release) and, on a page whose focus stands on its button, by Return; a popup with a close time
// goes by itself. The pages are the installed documents with every handler bound, the input posted to
// the application's queue as the window posts it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/driving/tests/DrivingFixture.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "widgets/QorButton.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr int32_t kKeyDown = 29;
constexpr int32_t kKeyUp = 30;
constexpr int32_t kPenDown = 46;
constexpr int32_t kPenUp = 47;
constexpr int32_t kEscapeKey = 257; // what the window posts for Escape's release
constexpr int32_t kReturnKey = 13;
constexpr int32_t kBaseWidth = 400;
constexpr int32_t kBaseHeight = 240;

void NoPause(uint32_t) {}

class DialogCloseTest : public apptest::AppTest {
protected:
    DialogCloseTest() { QorButton::SetClickPause(&NoPause); }
    ~DialogCloseTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        WizMgr::DeleteInstance();
        QorButton::SetClickPause(nullptr);
    }
    // The installed documents named, a plain screen beneath them ("home") and every handler bound.
    void Pages(std::vector<std::string> names, std::vector<packwriter::Entry> more = {}) {
        for (const char* name : {"error", "guidata", "guimain"}) names.push_back(name);
        for (const std::string& name : names) {
            std::string text = drivingtest::ReadSource("content/ui/" + name + ".cfg");
            // The map widgets are the map screens' (no maker here) and play no part in leaving a page.
            if (const size_t map = text.find("[Map]\n"); map != std::string::npos)
                text.erase(map, text.find("\n\n", map) + 2 - map);
            more.push_back({name, text});
        }
        more.push_back({"home", "[this]\n\"rect\"=\"0 0 400 240\"\n"});
        Root(std::move(more), false);
        m_root->SetRect(0, 0, kBaseWidth, kBaseHeight);
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
            m_root->ShowDialog(W(u"home"), true);
    }
    QorWidget* Open(const char16_t* name) {
        QorWidget* page = m_root->ShowDialog(W(name), true);
        m_root->UpdateScreen();
        return page;
    }
    // A tap in the middle of the widget, as the window posts it.
    void Tap(QorWidget* widget) {
        const ShortRect r = widget->GetAbsoluteRect();
        const AppPoint at{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
        Post(kPenDown, 0, at);
        Post(kPenUp, 0, at);
        Drain();
        m_root->FlushDeletions();
    }
    void Key(int32_t key) {
        Post(kKeyDown, key);
        Post(kKeyUp, key);
        Drain();
        m_root->FlushDeletions();
    }
    std::string Top() {
        QorWidget* top = m_root->GetTopDialog(true);
        return top != nullptr ? Narrow(top->Name()) : "";
    }
};

TEST_F(DialogCloseTest, EveryPageClosesByItsBackOrCloseButtonAndByEscape) {
    struct Case {
        const char16_t* page;
        const char16_t* button; // null: Escape
        int32_t key;
    };
    // "menu_detour" has no document: the error page stands in for it.
    const Case cases[] = {
        {u"menu_detour", u"OK", 0},          {u"menu_detour", nullptr, kReturnKey},
        {u"menu_detour", nullptr, kEscapeKey}, {u"poi_category", u"back", 0},
        {u"poi_category", nullptr, kEscapeKey}, {u"poi_quickstop", u"back", 0},
        {u"poi_brand", u"back", 0},          {u"poi_search_location", u"back", 0},
        {u"poi_details", u"back", 0},        {u"poi_details", nullptr, kEscapeKey},
        {u"settings_skin", nullptr, kEscapeKey}, {u"menu_settings", nullptr, kEscapeKey},
        {u"menu_main", u"close", 0},         {u"menu_main", nullptr, kEscapeKey},
    };
    Pages({"poi_category", "poi_quickstop", "poi_brand", "poi_search_location", "poi_details", "settings_skin",
           "menu_settings", "menu_main", "styles_datasource", "ui_ds"});
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(W(c.page)) + " " + (c.button != nullptr ? Narrow(W(c.button)) : std::to_string(c.key)));
        QorWidget* page = Open(c.page);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(Top(), Narrow(W(c.page)));
        if (c.button != nullptr) {
            QorWidget* button = page->FindChild(W(c.button), true);
            ASSERT_NE(button, nullptr);
            Tap(button);
        } else {
            Key(c.key);
        }
        EXPECT_EQ(Top(), "home");
    }
}

TEST_F(DialogCloseTest, TheScreenAtTheBottomStaysOnEscape) {
    Pages({});
    Key(kEscapeKey);
    Key(kEscapeKey);
    EXPECT_EQ(Top(), "home");
    EXPECT_EQ(m_root->DialogCount(), 1u);
}

TEST_F(DialogCloseTest, TheVolumePopupClosesAfterItsCloseTimeAndNotBefore) {
    // The segments of its volume bar.
    m_graphics.SetImageSize("progress_on", 15, 12);
    m_graphics.SetImageSize("progress_off", 15, 12);
    Pages({"popup_volume"});
    ASSERT_NE(Open(u"popup_volume"), nullptr);
    int32_t seconds = 0;
    for (; seconds < 60 && Top() == "popup_volume"; ++seconds) {
        m_root->OnOneSecond();
        m_root->FlushDeletions();
    }
    EXPECT_EQ(Top(), "home");
    EXPECT_GE(seconds, 3) << "a popup that goes at once cannot be read";
    EXPECT_LE(seconds, 10) << "it covers the map during guidance";
}

TEST_F(DialogCloseTest, EscapeOnAWizardPageStepsTheWizardBackAndThePageBeneathAnswers) {
    Pages({}, {{"wizmgr", "[this]\n\n[WizMgr]\n\"nexttext\"=\"Next\"\n\n[Two]\n\"pages\"=\"page_a page_b\"\n"},
               {"page_a", "[this]\n\"rect\"=\"0 0 400 240\"\n\n[go]\n\"widget\"=\"button\"\n\"rect\"=\"10 10 100 "
                          "40\"\n\"pendraw\"=1\n\"onclick\"=\"WizMgrNext\"\n"},
               {"page_b", "[this]\n\"rect\"=\"0 0 400 240\"\n\n[back]\n\"widget\"=\"button\"\n\"rect\"=\"10 "
                          "200 100 30\"\n\"pendraw\"=1\n\"onclick\"=\"UtilCloseDlg\"\n"}});
    // The shell shows the pages the wizard asks for, as in the program.
    apptest::ShellPages shell;
    WizMgr* wizards = WizMgr::Instance();
    ASSERT_NE(wizards, nullptr);
    wizards->StartWizard_Internal(W(u"Two"), false, false);
    m_root->UpdateScreen();
    ASSERT_EQ(Top(), "page_a");
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Tap(m_root->GetTopDialog(true)->FindChild(W(u"go"), true));
        ASSERT_EQ(Top(), "page_b");
        if (round == 0) Key(kEscapeKey);
        else Tap(m_root->GetTopDialog(true)->FindChild(W(u"back"), true));
        EXPECT_EQ(Top(), "page_a");
        EXPECT_TRUE(wizards->IsRunning(CWideString()));
    }
    // Back on the first page ends the wizard, and the screen beneath is there again.
    Key(kEscapeKey);
    EXPECT_FALSE(wizards->IsRunning(CWideString()));
    EXPECT_EQ(Top(), "home");
}

} // namespace
