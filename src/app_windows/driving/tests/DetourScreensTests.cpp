// The detour menu, the detour preview and the avoid-route-part page on the content's documents: which
// entries the drive offers, what is said before the controller acts, and how the preview frames the
// changed route and words what the detour added.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "DrivingFixture.h"
#include "app_windows/driving/AvoidControls.h"
#include "app_windows/driving/DetourScreens.h"
#include "guidance/Navigator.h"

using drivingtest::DrivingTest;
using uitest::W;

namespace {

drivingtest::FakeEngines* g_said = nullptr;

// Prompts go into the engines' own record, so that their order against the controller's calls shows.
void RecordPrompt(int32_t prompt) {
    if (g_said != nullptr) g_said->calls.push_back("say " + std::to_string(prompt));
}

class DetourScreensTest : public DrivingTest {
protected:
    DetourScreensTest() {
        std::vector<packwriter::Entry> documents;
        for (const char* name : {"menu_detour", "detour_preview", "avoid_routepart"})
            documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")});
        documents.push_back({"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")});
        RootWith(std::move(documents));
        BindDrivingUIHandlers(m_root);
        g_said = &engines;
        SetAvoidPromptSink(&RecordPrompt);
        Controller();
        engines.TakeCalls();
    }
    ~DetourScreensTest() override {
        SetAvoidPromptSink(nullptr);
        g_said = nullptr;
    }
    QorWidget* Show(const char16_t* name) {
        QorWidget* page = m_root->ShowDialog(W(name), false);
        m_root->FlushDeletions();
        return page;
    }
    bool Enabled(QorWidget* page, const char16_t* name) {
        QorWidget* entry = page->FindChild(W(name), true);
        return entry != nullptr && !entry->TestState(WidgetState::kDisabled, false);
    }
    void Run(const char16_t* function, QorWidget* page) {
        UIFunction f = m_root->GetUIFunction(W(function));
        ASSERT_NE(f, nullptr) << W(function).GetNarrowText();
        f(nullptr, page);
    }
};

TEST_F(DetourScreensTest, TheMenuOffersWhatTheDriveAllows) {
    const struct {
        int32_t mode;
        bool routed;
        int32_t detour;
        bool offered;
        bool start, end, avoid, allow;
    } cases[] = {
        // Driving a routed trip without a detour: start and avoid; allow once a part was avoided.
        {0, true, -1, false, true, false, true, false},
        {0, true, -1, true, true, false, true, true},
        // A detour of the road ahead can be ended.
        {0, true, 3, false, true, true, true, false},
        // No route: nothing but allowing the parts already avoided needs a followed route too.
        {0, false, 3, true, false, false, false, false},
        // A previewed route: no start, no end, no avoid; allowing counts only the offered flag.
        {1, true, 3, true, false, false, false, true},
        {1, true, 3, false, false, false, false, false},
        {1, false, -1, true, false, false, false, true},
        // The straight-line vehicle follows no route: as a preview.
        {2, true, 3, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " routed " + std::to_string(c.routed) + " detour " +
                     std::to_string(c.detour) + " offered " + std::to_string(c.offered));
        engines.mode = c.mode;
        engines.routed = c.routed;
        engines.detourRoad = c.detour;
        Controller()->Services().detourOffered = c.offered;
        QorWidget* page = Show(u"menu_detour");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Enabled(page, u"StartDetour"), c.start);
        EXPECT_EQ(Enabled(page, u"EndDetour"), c.end);
        EXPECT_EQ(Enabled(page, u"AvoidRoutePart"), c.avoid);
        EXPECT_EQ(Enabled(page, u"AllowRouteParts"), c.allow);
        m_root->CloseDialog(page, 1, 0);
        m_root->FlushDeletions();
    }
}

TEST_F(DetourScreensTest, TheDetourIsAnnouncedBeforeTheControllerActs) {
    engines.routed = true;
    QorWidget* menu = Show(u"menu_detour");
    ASSERT_NE(menu, nullptr);
    Controller()->SetPendingWarnings(0);
    Run(u"DetourStart", menu);
    EXPECT_EQ(engines.TakeCalls(), (std::vector<std::string>{"say 9", "clear detour state", "detour"}));
    EXPECT_EQ(engines.popups, (std::vector<std::string>{"detour_preview"}));
    EXPECT_NE(Controller()->PendingWarnings(), 0u) << "the new route's warnings armed";

    engines.detourRoad = 4;
    Controller()->SetPendingWarnings(0);
    Run(u"DetourEnd", menu);
    EXPECT_EQ(engines.TakeCalls(),
              (std::vector<std::string>{"say 10", "drop detour road", "recalculate", "refresh"}));
    EXPECT_NE(Controller()->PendingWarnings(), 0u);

    // Declining the preview ends the detour without a word.
    engines.detourRoad = 4;
    Run(u"DetourDecline", menu);
    EXPECT_EQ(engines.TakeCalls(), (std::vector<std::string>{"drop detour road", "recalculate", "refresh"}));

    // A previewed route is not driven: the prompts still go out, the controller does nothing.
    engines.mode = 1;
    Run(u"DetourStart", menu);
    Run(u"DetourEnd", menu);
    EXPECT_EQ(engines.TakeCalls(), (std::vector<std::string>{"say 9", "say 10"}));
}

TEST_F(DetourScreensTest, ThePreviewWordsWhatTheDetourAdded) {
    const struct {
        int32_t distance, minutes;
        const char* text;
    } cases[] = {
        {400, 0, "<1 <<DistUnit:A>> / <1 min"},
        {2360, 7, "+2.4 <<DistUnit:A>> / +7 mins"},
        {1000, 1, "+1.0 <<DistUnit:A>> / +1 min"},
        {999, 2, "<1 <<DistUnit:A>> / +2 mins"},
        {-2000, -3, "<1 <<DistUnit:A>> / <1 min"},
        {Navigator::kNotComputed, Navigator::kNotComputed, "<1 <<DistUnit:A>> / <1 min"},
        {INT_MAX, 1000000000, "+2147483.6 <<DistUnit:A>> / +1000000000 mins"},
    };
    for (const auto& c : cases) {
        const std::string text = DetourInfoText(c.distance, c.minutes).GetNarrowText();
        EXPECT_EQ(text, c.text) << c.distance << " " << c.minutes;
        EXPECT_LE(text.size(), 63u);
    }
}

TEST_F(DetourScreensTest, ThePreviewFramesTheChangedRoute) {
    engines.detourDistance = 2360;
    engines.detourMinutes = 7;
    const struct {
        bool trip;
        int32_t box[4];
        std::vector<std::string> calls;
    } cases[] = {
        {true, {7400000, 43720000, 7440000, 43750000},
         {"draw detour 7", "centre 7400000,43720000,7440000,43750000", "zoom 1.5", "clear box"}},
        // A box of no width, or of no height: the whole route.
        {true, {7400000, 43720000, 7400000, 43750000}, {"draw detour 7", "fit route 7"}},
        {true, {7400000, 43720000, 7440000, 43720000}, {"draw detour 7", "fit route 7"}},
        {true, {0, 0, 0, 0}, {"draw detour 7", "fit route 7"}},
        // No active trip: nothing at all.
        {false, {1, 2, 3, 4}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box[0]);
        engines.hasDetourTrip = c.trip;
        std::copy(c.box, c.box + 4, engines.detourBox);
        QorWidget* preview = Show(u"detour_preview");
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(engines.TakeCalls(), c.calls);
        EXPECT_EQ(std::string(preview->FindChild(W(u"DetourInfo"), true)->Text().GetNarrowText()),
                  c.trip ? "+2.4 <<DistUnit:A>> / +7 mins" : "");
        m_root->CloseDialog(preview, 1, 0);
        m_root->FlushDeletions();
    }
}

TEST_F(DetourScreensTest, TheAvoidPageAllowsOnlyWhatIsAvoided) {
    for (int32_t avoided : {0, 2}) {
        engines.avoided = avoided;
        QorWidget* page = Show(u"avoid_routepart");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Enabled(page, u"Itin_Allow"), avoided > 0) << avoided;
        EXPECT_TRUE(Enabled(page, u"Itin_Avoid"));
        EXPECT_FALSE(page->FindChild(W(u"DetourInfo"), true)->Text().IsEmpty()) << "the preview was filled";
        m_root->CloseDialog(page, 1, 0);
        m_root->FlushDeletions();
    }
}

} // namespace
