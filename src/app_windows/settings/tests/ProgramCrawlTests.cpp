// Every page a driver reaches from the driving screen, walked in the navigator itself as a driver walks
// it: the program in this process on a headless window, registered as its start registers it, on a
// temporary device holding the installed content and the imported Monaco extract (OpenStreetMap data
// (c) OpenStreetMap contributors, Open Database License 1.0), its last position at the Casino. Each
// button of each page is pressed through the window, depth first; a press must open a page, change the
// page or a setting, or reach the driving screen, and Escape must come back from every page it opened.
// What was walked is printed. (A suite of its own: the program starts its modules in this process.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppContainerRoot.h"
#include "app/program/ProgramParts.h"
#include "app/tests/ProgramHarness.h"
#include "app/tests/ProgramMonaco.h"
#include "app_widgets/MapWidget.h"
#include "config/ConfigStore.h"
#include "dqorutil/StopRecord.h"
#include "geocode/AddressGeocoding.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapView.h"
#include "stopmgr/StopListModule.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorGrid.h"
#include "widgets/UICfgDecl.h"
#include "widgets/QorWidget.h"

namespace {

// How long a bound item may take to show what it did (a busy machine, a route being planned).
constexpr int kActMs = 8000;
// An item bound to nothing has nothing to wait for but the press itself.
constexpr int kUnboundMs = 1500;
// A change counts once the screen stood still for this long (a page that opens another at once).
constexpr int kSettleMs = 250;
// How long Escape may take to come back.
constexpr int kBackMs = 10000;
// Pages walked below the driving screen.
constexpr size_t kDepth = 4;
constexpr uint32_t kEscape = 27;
// Escapes a way back may take (a wizard's pages before the one opened).
constexpr int kWizardSteps = 3;
// Presses that bring the driving screen back to its flat form (a tilt is undone a step at a time).
constexpr int kFormSteps = 12;

// Buttons that end or hide the session: not pressed.
const std::set<std::string> kSessionEnders = {"quit_trovela", "quit_button", "hide_trovela", "hide_button"};

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

struct Item {
    std::string name, function;
    bool bound = false;
    bool chosen = false; // a choice already taken: pressing it again changes nothing, rightly
};

// What the screen shows, as far as a press may change it.
struct Look {
    std::string top;
    uint32_t dialogs = 0;
    uint64_t settings = 0;
    std::string content; // the top page's visible texts and states
    std::string under;   // the dialog right under the top
    bool operator==(const Look& o) const {
        return top == o.top && dialogs == o.dialogs && settings == o.settings && content == o.content;
    }
};

bool Pressable(QorWidget* w) {
    using namespace WidgetState;
    return w->TestState(kVisible, true) && !w->TestState(kDisabled, true) && !w->TestState(kInactive, false);
}

// The page's buttons in tree order; no key of a keyboard (a key types, it opens nothing).
void Buttons(AppContainerRoot* root, QorWidget* parent, std::vector<Item>* out) {
    for (uint32_t i = 0; i < parent->GetChildCount(); ++i) {
        QorWidget* child = parent->Child(i);
        if (child == nullptr || !child->TestState(WidgetState::kVisible, false)) continue;
        if (child->Kind() == WidgetKind::kKeyboard) continue;
        if ((child->Kind() == WidgetKind::kButton || child->Kind() == WidgetKind::kExecButton) &&
            !child->Name().IsEmpty() && Pressable(child)) {
            Item item;
            item.name = Narrow(child->Name());
            if (UICfgDecl* d = child->Decl()) {
                CWideString key, none;
                key.Assign(u"onclick");
                item.function = Narrow(d->GetString(key, none));
                CWideString show;
                show.Assign(u"widget2show");
                if (item.function.empty() && !Narrow(d->GetString(show, none)).empty())
                    item.function = "show " + Narrow(d->GetString(show, none));
            }
            item.chosen = child->TestState(WidgetState::kToggled, false);
            UIFunction f = child->OnClickFunction();
            item.bound = (f != nullptr && f != &UINoOperation) || item.function.rfind("show ", 0) == 0;
            out->push_back(item);
        }
        Buttons(root, child, out);
    }
}

// The states a press changes as what it did (not focus or the press itself, which every press moves).
constexpr uint32_t kShownState = WidgetState::kDisabled | WidgetState::kToggled | WidgetState::kVisible |
                                 WidgetState::kInactive;

void Content(QorWidget* w, std::string* out) {
    if (w == nullptr || !w->TestState(WidgetState::kVisible, false)) return;
    *out += Narrow(w->Name()) + "=" + Narrow(w->Text()) + "/" + std::to_string(w->State() & kShownState);
    // A grid's page turn moves its cells, which keep their states.
    if (w->Kind() == WidgetKind::kGrid) *out += "@" + std::to_string(static_cast<QorGrid*>(w)->CurrentPage());
    // A map's reach, turn and tilt are what its controls change.
    if (auto* map = dynamic_cast<MapWidget*>(w))
        if (MapInstance* instance = Map_AcquireInstance(map->MapId())) {
            if (instance->View() != nullptr && instance->View()->ExtentSet()) {
                const Rect r = instance->CurrentWorldRect();
                double heading = 0;
                Map_GetHeading(map->MapId(), &heading);
                *out += "map " + std::to_string(r.right - r.left) + "/" + std::to_string(heading) + "/" +
                        std::to_string(instance->View()->Pitch());
            }
            instance->Release();
        }
    *out += ";";
    for (uint32_t i = 0; i < w->GetChildCount(); ++i)
        Content(w->Child(i), out);
}

class Crawler {
public:
    explicit Crawler(apptest::ProgramHarness& run) : m_run(run) {}

    Look Now() {
        Look look;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            QorWidget* top = root->GetTopDialog(true);
            look.top = top != nullptr ? Narrow(top->Name()) : "";
            look.dialogs = root->DialogCount();
            if (root->DialogCount() >= 2)
                if (QorWidget* dialog = root->DialogAt(root->DialogCount() - 2)) look.under = Narrow(dialog->Name());
            look.settings = GetConfigStore() != nullptr ? GetConfigStore()->ChangeStamp() : 0;
            Content(top, &look.content);
            return true;
        });
        return look;
    }
    // The look once it differs from `before` and stood still, or `before` when nothing changed in time.
    Look After(const Look& before, int waitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        Look now = Now();
        while (now == before && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = Now();
        }
        if (now == before) return now;
        // Stood still: the same look twice, kSettleMs apart (at most a few rounds).
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            Look again = Now();
            if (again == now) break;
            now = again;
        }
        return now;
    }
    bool IsDriving(const std::string& page) const { return page.rfind("navdlg_", 0) == 0; }

    bool Offered(const std::string& name) {
        const std::u16string wide(name.begin(), name.end());
        bool offered = false;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            QorWidget* top = root->GetTopDialog(true);
            CWideString n;
            n.Assign(wide.c_str());
            QorWidget* w = top != nullptr ? top->FindChild(n, true) : nullptr;
            offered = w != nullptr && Pressable(w);
            return true;
        });
        return offered;
    }

    // Presses the named button of the top page, its grid page turned to it first.
    bool Press(const std::string& name) {
        const std::u16string wide(name.begin(), name.end());
        m_run.AskOnUi([&](AppContainerRoot* root) {
            QorWidget* top = root->GetTopDialog(true);
            CWideString n;
            n.Assign(wide.c_str());
            QorWidget* w = top != nullptr ? top->FindChild(n, true) : nullptr;
            if (w != nullptr && w->Parent() != nullptr && w->Parent()->Kind() == WidgetKind::kGrid)
                static_cast<QorGrid*>(w->Parent())->EnsureVisibility(w);
            return true;
        });
        // The page turn runs on the program's timer: the button is pressed once it stands inside its grid.
        m_run.WaitFor(
            [&](AppContainerRoot* root) {
                QorWidget* top = root->GetTopDialog(true);
                CWideString n;
                n.Assign(wide.c_str());
                QorWidget* w = top != nullptr ? top->FindChild(n, true) : nullptr;
                if (w == nullptr || w->Parent() == nullptr || w->Parent()->Kind() != WidgetKind::kGrid) return true;
                const ShortRect r = w->GetAbsoluteRect(), g = w->Parent()->GetAbsoluteRect();
                return r.left >= g.left && r.right <= g.right && r.top >= g.top && r.bottom <= g.bottom;
            },
            5000);
        return m_run.PressWidget(wide.c_str(), -1, 5000);
    }

    // The page on top again: what lies over it closed, or, when it is gone, every page down to the driving
    // screen closed and the path pressed again.
    bool Restore(const std::vector<std::pair<std::string, std::string>>& path, const std::string& page) {
        bool held = false;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            int32_t at = -1;
            for (uint32_t i = 0; i < root->DialogCount(); ++i)
                if (root->DialogAt(i) != nullptr && Narrow(root->DialogAt(i)->Name()) == page) at = int32_t(i);
            for (int i = 0; i < 30; ++i) {
                QorWidget* top = root->GetTopDialog(true);
                if (top == nullptr || IsDriving(Narrow(top->Name())) || Narrow(top->Name()) == page) break;
                if (at < 0 && IsDriving(Narrow(top->Name()))) break;
                root->CloseDialog(top, 1, 1);
                root->FlushDeletions();
            }
            QorWidget* top = root->GetTopDialog(true);
            held = top != nullptr && Narrow(top->Name()) == page;
            return true;
        });
        if (held) return true;
        // The driving screen in another of its forms (minimised, tilted): back by its own buttons.
        if (path.empty() && IsDriving(Now().top)) {
            for (int i = 0; i < kFormSteps && Now().top != page; ++i) {
                const Look before = Now();
                if (!Press("maximize") && !Press("MapFlatten")) break;
                After(before, kActMs);
            }
            return Now().top == page;
        }
        for (const auto& [at, button] : path)
            if (!m_run.WaitForPage(at, kBackMs) || !Press(button)) return false;
        return m_run.WaitForPage(page, kBackMs);
    }

    void Walk(std::vector<std::pair<std::string, std::string>> path, const std::string& page) {
        m_visited.insert(page);
        std::vector<Item> items;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            if (QorWidget* top = root->GetTopDialog(true)) Buttons(root, top, &items);
            return true;
        });
        std::set<std::string> listed;
        for (const Item& item : items)
            listed.insert(item.name);
        for (size_t i = 0; i < items.size(); ++i) {
            const Item item = items[i];
            const std::string where = page + " > " + item.name;
            if (kSessionEnders.count(item.name) != 0) {
                Log(where + ": ends the session (" + item.function + ", not pressed)");
                continue;
            }
            if (Now().top != page && !Restore(path, page)) {
                m_faults.push_back(where + ": the page could not be reached again");
                return;
            }
            // An item found in one state of the page (after another press) may not be offered in this one.
            if (!Offered(item.name)) {
                Log(where + ": not offered now");
                continue;
            }
            const Look before = Now();
            if (!Press(item.name)) {
                Log(where + ": gone before its press");
                continue;
            }
            const Look after = After(before, item.bound ? kActMs : kUnboundMs);
            const std::string function = item.function.empty() ? "no function" : item.function;
            if (after == before && item.chosen) {
                Log(where + ": already chosen");
                continue;
            }
            if (after == before) {
                Log(where + ": DOES NOTHING (" + function + ")");
                m_faults.push_back(where + " does nothing");
                continue;
            }
            if (after.top == page) {
                Log(where + ": acts (" + function + ")");
                // What the press brought up on the page (more settings shown) is walked too.
                std::vector<Item> now;
                m_run.AskOnUi([&](AppContainerRoot* root) {
                    if (QorWidget* top = root->GetTopDialog(true)) Buttons(root, top, &now);
                    return true;
                });
                for (const Item& more : now)
                    if (listed.insert(more.name).second) items.push_back(more);
                continue;
            }
            if (IsDriving(after.top)) {
                Log(where + ": reaches " + after.top);
                continue;
            }
            if (after.dialogs < before.dialogs) {
                Log(where + ": closes " + page);
                continue;
            }
            // A wizard's Back shows the page before it again, which is right under the page it leaves.
            if (!before.under.empty() && after.top == before.under) {
                Log(where + ": goes back to " + after.top);
                m_wentBack.insert(page);
                continue;
            }
            const std::string opened = after.top;
            Log(where + ": opens " + opened);
            auto deeper = path;
            deeper.emplace_back(page, item.name);
            if (deeper.size() < kDepth && m_visited.count(opened) == 0) {
                Walk(deeper, opened);
                // The page's own Back brought this page back (a wizard's step back): its way back is seen.
                if (m_wentBack.count(opened) != 0 && Now().top == page) continue;
                if (Now().top != opened && !Restore(deeper, opened)) continue;
            }
            // Its way back: Escape, again on a wizard's earlier page (a wizard steps back page by page).
            Look back = Now();
            std::string through;
            for (int i = 0; i < kWizardSteps && back.top != page; ++i) {
                if (i > 0) through += (through.empty() ? "" : ", ") + back.top;
                const Look open = back;
                m_run.Key(kEscape);
                back = After(open, kBackMs);
            }
            if (back.top == page && !through.empty())
                Log(where + ": Escape from " + opened + " comes back through " + through);
            if (back.top != page) {
                Log(where + ": Escape from " + opened + " leads to " + back.top);
                m_faults.push_back(where + ": Escape from " + opened + " does not come back");
            }
        }
    }

    const std::vector<std::string>& Walked() const { return m_walked; }
    const std::vector<std::string>& Faults() const { return m_faults; }

private:
    // Each line as it is walked, so that a run cut short shows how far it came.
    void Log(const std::string& line) {
        std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
        m_walked.push_back(line);
    }

    apptest::ProgramHarness& m_run;
    std::set<std::string> m_visited;
    // Pages whose own Back showed the page under them again.
    std::set<std::string> m_wentBack;
    std::vector<std::string> m_walked, m_faults;
};

class ProgramCrawlTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string extract = apptest::MonacoExtract();
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "the Monaco extract is not at " << extract;
        ASSERT_TRUE(apptest::InstallMonacoAtTheCasino(m_run));
        m_run.Prepare();
        m_run.WriteUserSettings(std::string(apptest::ProgramHarness::kFirstStartDone) + "\"HomeScreen2\"=\"\"\n");
        RegisterProgramParts();
    }

    apptest::ProgramHarness m_run;
};

bool OnDrivingScreen(AppContainerRoot* root) {
    QorWidget* top = root->GetTopDialog(true);
    return top != nullptr && Narrow(top->Name()).rfind("navdlg_", 0) == 0;
}

TEST_F(ProgramCrawlTest, EveryPageFromTheDrivingScreenActsOnEachPressAndEscapeComesBack) {
    m_run.Start();
    ASSERT_TRUE(m_run.WaitFor(OnDrivingScreen));
    Crawler crawler(m_run);
    const std::string driving = crawler.Now().top;
    crawler.Walk({}, driving);
    std::printf("walked %zu items\n", crawler.Walked().size());
    std::string faults;
    for (const std::string& line : crawler.Faults())
        faults += "  " + line + "\n";
    // Known and not mended yet: the pick on map opened from the send-location choice takes no pick (its
    // Done finds nothing to hand on). Any other fault fails.
    const std::set<std::string> known = {"address_pickonmap > Done does nothing"};
    for (const std::string& fault : crawler.Faults())
        EXPECT_EQ(known.count(fault), 1u) << fault << "\n" << faults;
    EXPECT_EQ(m_run.Close(), 0);
}

// A favourite chosen from My places and confirmed with Go is driven to at once: the driving screen
// guiding, not the places menu again.
class ProgramFavouriteGoTest : public ProgramCrawlTest {};

TEST_F(ProgramFavouriteGoTest, GoOnAFavouritesConfirmationStartsGuidance) {
    m_run.Start();
    ASSERT_TRUE(m_run.WaitFor(OnDrivingScreen));
    // 7 Avenue Albert II, the extract's address point, as the program's first favourite.
    ASSERT_EQ(m_run.AskOnUi([](AppContainerRoot*) {
        StopRecord stop;
        ResetStopRecord(&stop);
        const std::u16string line = u"7 Avenue Albert II", city = u"Monaco";
        line.copy(stop.Address, line.size());
        city.copy(stop.City, city.size());
        int32_t count = 0;
        StopList* favourites = StopList_Get(1);
        return Geo_GeocodeStop(&stop, &count, nullptr, nullptr) == 0 && favourites != nullptr &&
               favourites->AddStop(stop, true, true) >= 0;
    }),
              1);
    for (const auto& [button, page] : std::vector<std::pair<const char16_t*, const char*>>{
             {u"MenuButton", "menu_main"}, {u"MyPlaces", "menu_myplaces"}, {u"Favorites", "favoritedlg"}}) {
        ASSERT_TRUE(m_run.PressWidget(button));
        ASSERT_TRUE(m_run.WaitForPage(page)) << page;
    }
    ASSERT_TRUE(m_run.PressWidget(u"favorites_list", 0));
    ASSERT_TRUE(m_run.WaitForPage("confirm_destination"));
    ASSERT_TRUE(m_run.PressWidget(u"Go"));
    EXPECT_TRUE(m_run.WaitFor([](AppContainerRoot* root) {
        GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
        return OnDrivingScreen(root) && gps != nullptr && gps->GuidanceMode() == 0;
    })) << "Go left the program on " << [&] {
        std::string top;
        m_run.AskOnUi([&](AppContainerRoot* root) {
            top = apptest::ProgramHarness::TopName(root);
            return true;
        });
        return top;
    }();
    EXPECT_EQ(m_run.Close(), 0);
}

} // namespace
