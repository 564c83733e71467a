/*
 * Checks the handler that answers numbered events for the application: it shows dialogs, changes
 * buttons and settings, fills in unit texts, and supplies custom widgets and data sources. Most
 * tests send through the event bus to the handler registered in SetUp, while some call
 * AppEventHandler directly to see its return value or the payload it wrote. Effects are read from
 * the dialog stack, the posted queue codes and two recorders, one for the root's outside services
 * and one for configuration errors. The payload's kind matters throughout, since an event with the
 * wrong kind is treated like one with none.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "app/AppContainerRoot.h"
#include "app/AppCustomWidgets.h"
#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/MainFrame.h"
#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/ImageRef.h"
#include "language/MarkedText.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "trip/TripModule.h"
#include "widgets/ConfigHelper.h"
#include "widgets/WidgetFactory.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Only handed to the root; the recording services ignore the handle they are given.
constexpr platform::window::HWND kWindow = 78;

// Writes each outside call down as text instead of making it: "window" with the message number, or
// "generic" with id and value. The lock is needed because phone events are also sent from a worker
// thread.
class Services final : public AppRootServices {
public:
    bool PostWindowMessage(platform::window::HWND, uint32_t message, uintptr_t, intptr_t) override {
        Add("window " + std::to_string(message));
        return true;
    }
    void SendGenericData(int32_t id, int32_t value) override {
        Add("generic " + std::to_string(id) + " " + std::to_string(value));
    }
    // Takes and empties the record in one locked step, so each check sees only the calls made
    // since the previous one.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_calls, {});
    }

private:
    void Add(std::string call) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(std::move(call));
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// Copies each text into a string of its own, so the lines do not depend on how long the reported
// pointer stays valid.
class Reports final : public UIConfigErrorObserver {
public:
    void OnUIConfigError(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

std::vector<std::string> g_functionCalls;
int32_t RecordFunction(QorWidget*, QorWidget*) {
    g_functionCalls.emplace_back("AddHome");
    return 0;
}

// Builds a real container root over recording services. The order in SetUp and TearDown matters:
// the handler is registered once the root exists and removed before the root is deleted.
class AppEventHandlerTest : public apptest::AppTest {
protected:
    void SetUp() override {
        Root({Dialog("menu_main"),
              Dialog("tripdlg"),
              Dialog("tips_and_tricks"),
              Dialog("home2"),
              Dialog("settings_routing_profiles"),
              Dialog("popup_truck_restr_list"),
              Dialog("popup_truck_hazmat_list"),
              Dialog("popup_returntrip"),
              Dialog("pickonmapdlg", "[ok]\n\"widget\"=\"plain\"\n"),
              Dialog("addresswiz_pickonmap", "[Done]\n\"widget\"=\"plain\"\n"),
              Dialog("mapview", "[Map]\n\"widget\"=\"plain\"\n[ZoomIn]\n\"widget\"=\"plain\"\n"),
              Dialog("lists", "[list]\n\"widget\"=\"plain\"\n\"datasource\"=\"nosuchds\"\n"),
              {"ui_ds", "[list]\n\"0\"=\"alpha;1\"\n\"1\"=\"beta;2\"\n"},
              Dialog("dash",
                     "[arrow]\n\"widget\"=\"turnarrowwidget\"\n[scale]\n\"widget\"=\"scaleofmiles\"\n"
                     "[lanes]\n\"widget\"=\"laneassistwidget\"\n[shield]\n\"widget\"=\"routeshieldwidget\"\n"
                     "[flow]\n\"widget\"=\"flowtrafficstatus\"\n[map]\n\"widget\"=\"mapwidget\"\n")});
        // Names the dialog that home screen request 6 is expected to open.
        Config_SetUserString("Application", "HomeScreen2", "home2");
        RegisterAppEventHandler();
        SetUIConfigErrorObserver(&m_reports);
        g_functionCalls.clear();
    }
    void TearDown() override {
        // The observer is a member of this fixture, so it is unhooked before anything else is
        // taken down.
        SetUIConfigErrorObserver(nullptr);
        RemoveAppEventHandler();
        HeapDelete(m_root);
        // The root is already deleted here; clearing the pointer keeps the base TearDown from
        // meeting a stale one.
        m_root = nullptr;
        // Runs after the root, and with it the dialogs, has gone, since pool blocks belong to
        // widgets. The data source manager likewise goes after the lists that asked it for
        // sources.
        DestroyWidgetBlockPool();
        DeleteDataSourceMgr();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        apptest::AppTest::TearDown();
    }
    // Replaces the base fixture's root, so that the application's own root class is under test
    // with m_services behind it.
    GuiRoot* MakeRoot() override { return HeapNew<AppContainerRoot>(kWindow, m_app, nullptr, &m_services); }

    // Goes through the bus, so it also proves that the handler is registered. Calling
    // AppEventHandler directly skips that step.
    static int32_t Send(uint32_t id, CEventPayload* payload) { return GetEventBus()->Send(id, payload); }
    static int32_t SendValue(uint32_t id, uint32_t value) {
        ValueEventPayload payload(value);
        return Send(id, &payload);
    }
    std::string Top() {
        QorWidget* top = m_root->GetTopDialog(true);
        return top != nullptr ? Narrow(top->Name()) : "";
    }

    Services m_services;
    Reports m_reports;
};

// ---- unit texts ----

struct UnitCase {
    const char16_t* name;
    const char* kilometres; // null: left alone
    const char* miles;
};

// Expands one variable into a buffer already holding "12 " and answers what the buffer and the count hold.
std::pair<std::string, int32_t> Expand(const char16_t* name, int32_t room) {
    // The tildes show how far the handler wrote. The target begins after "12 ", and room is the
    // limit it is told, not the buffer's real size.
    char16_t buffer[32] = u"12 ~~~~~~~~";
    TextVariableRequest request;
    request.target = buffer + 3;
    request.room = room;
    std::u16string n(name);
    std::copy(n.begin(), n.end(), request.name);
    request.name[n.size()] = 0;
    AppEventHandler(kEventTextVariable, &request);
    // Reads up to the buffer's own terminator. The handler adds none after the unit, which is why
    // the leftover tildes are still in the text.
    std::u16string text(buffer);
    return {std::string(text.begin(), text.end()), request.written};
}

TEST_F(AppEventHandlerTest, DistanceUnitTextsFollowTheUnitsOfTheCurrentTrip) {
    // Keeps the trip module alive, and with it the manager that the test needs; the Release at the
    // end gives this reference back.
    TripModule::Instance().AddRef();
    ASSERT_NE(Trip_GetManager(), nullptr);
    // After the known letters come near misses that must be left alone: no letter, an unknown
    // letter, two letters, and names that only resemble "DistUnit".
    const UnitCase cases[] = {
        {u"DistUnit:S", "km", "mile"},   {u"DistUnit:P", "km", "miles"}, {u"DistUnit:A", "km", "mi"},
        {u"DistUnit:Y", "meters", "yards"}, {u"DistUnit:M", "m", "yds"}, {u"DistUnit:U", "km/h", "mph"},
        {u"DistUnit", nullptr, nullptr}, {u"DistUnit:", nullptr, nullptr}, {u"DistUnit:Q", nullptr, nullptr},
        {u"DistUnit:SS", nullptr, nullptr}, {u"Speed:S", nullptr, nullptr}, {u"DistUnits:S", nullptr, nullptr},
    };
    for (int32_t units : {1, 0}) {
        // 1 selects the kilometre column and 0 the miles column, and the handler must follow the
        // change at once.
        Config_SetUserInt("User Settings", "DistUnits", units);
        for (const UnitCase& c : cases) {
            const char* unit = units == 1 ? c.kilometres : c.miles;
            const auto [text, written] = Expand(c.name, 16);
            const std::string name = Narrow(W(c.name));
            if (unit == nullptr) {
                EXPECT_EQ(text, "12 ~~~~~~~~") << name;
                // -1 is the count's untouched value, which tells "not my variable" from "wrote
                // nothing".
                EXPECT_EQ(written, -1) << name;
            } else {
                // With miles, "DistUnit:P" gives "12 miles~~~": the count is 5 and the character
                // at index 8 is still a tilde.
                EXPECT_EQ(text.substr(0, 3 + strlen(unit)), "12 " + std::string(unit)) << name << " units " << units;
                EXPECT_EQ(written, int32_t(strlen(unit))) << name;
                EXPECT_EQ(text[3 + strlen(unit)], '~') << "nothing past the text: " << name;
            }
        }
    }
    // The room the sentence has left is never passed.
    EXPECT_EQ(Expand(u"DistUnit:P", 2), (std::pair<std::string, int32_t>{"12 mi~~~~~~", 2}));
    // No room still counts as answered: the text is unchanged, but the count is 0 and not -1.
    EXPECT_EQ(Expand(u"DistUnit:P", 0), (std::pair<std::string, int32_t>{"12 ~~~~~~~~", 0}));
    Config_SetUserInt("User Settings", "DistUnits", 0);
    TripModule::Instance().Release();
}

// ---- payload kinds ----

TEST_F(AppEventHandlerTest, APayloadOfAnotherKindCountsAsAbsent) {
    TextEventPayload text(0, W(u"menu_main"));
    ValueEventPayload value(1);
    // Each id is paired with a payload of a kind it does not take, or with null. None of these may
    // open a dialog, call a service or report an error.
    const std::pair<uint32_t, CEventPayload*> cases[] = {
        {2, &value}, {2, nullptr}, {5, &text}, {7, &value}, {7, nullptr}, {8, &text}, {10, &value},
        {11, &value}, {79, &text}, {81, nullptr}, {87, &text}, {163, &value}, {163, nullptr}, {166, &text},
        {3, &value}, {63, &value}, {64, nullptr}, {200, &value},
    };
    for (const auto& [id, payload] : cases) {
        EXPECT_EQ(AppEventHandler(id, payload), 0) << id;
        EXPECT_EQ(m_root->DialogCount(), 0u) << id;
    }
    EXPECT_EQ(text.result, -1) << "nothing written into a payload of the wrong kind";
    EXPECT_TRUE(m_services.Take().empty());
    EXPECT_TRUE(m_reports.lines.empty());
}

// ---- dialogs and small rows ----

TEST_F(AppEventHandlerTest, DialogRequestsShowUnlessDialogsAreHeldBack) {
    TextEventPayload request(0, W(u"menu_main"));
    Send(2, &request);
    EXPECT_EQ(Top(), "menu_main");
    // Event 81 is a switch that later events obey: after 0 the request for "tripdlg" has no
    // effect, and after 1 the same request works.
    SendValue(81, 0);
    TextEventPayload trip(0, W(u"tripdlg"));
    Send(2, &trip);
    EXPECT_EQ(Top(), "menu_main") << "81 with 0 keeps every dialog shut";
    SendValue(81, 1);
    Send(2, &trip);
    EXPECT_EQ(Top(), "tripdlg");
}

// Event 84 offers the return trip with "ShowPopups" set, and not while a route demonstration runs.
TEST_F(AppEventHandlerTest, TheReturnTripIsOfferedOnlyWithoutARouteDemonstration) {
    Config_SetUserInt("User Settings", "ShowPopups", 1);
    // Static because the query is a lambda without captures. A static keeps its value if the test
    // is repeated, so it is assigned separately rather than initialised.
    static bool s_demo;
    s_demo = true;
    SetRouteDemoQuery([] { return s_demo; });
    Send(84, nullptr);
    EXPECT_EQ(m_root->DialogCount(), 0u);
    s_demo = false;
    Send(84, nullptr);
    EXPECT_EQ(Top(), "popup_returntrip");
    // The query and the setting are global, so both are put back for the tests that follow.
    SetRouteDemoQuery(nullptr);
    Config_SetUserInt("User Settings", "ShowPopups", 0);
}

TEST_F(AppEventHandlerTest, TruckSignsAndCacheQueriesAnswerOnlyTheirValues) {
    // 0xC000000 is both accepted values combined and 0x4000001 is one of them plus a low bit.
    // Showing nothing for them proves that the whole value is compared, not single bits.
    for (uint32_t v : {0u, 1u, 0xC000000u, 0x4000001u}) SendValue(87, v);
    EXPECT_EQ(m_root->DialogCount(), 0u) << "other values show nothing";
    SendValue(87, 0x4000000);
    EXPECT_EQ(Top(), "popup_truck_restr_list");
    SendValue(87, 0x8000000);
    EXPECT_EQ(Top(), "popup_truck_hazmat_list");

    for (uint32_t cache : {5u, 99u, 0xFFFFFFFFu}) {
        TextEventPayload query(cache, CWideString());
        EXPECT_EQ(Send(163, &query), 0);
        EXPECT_EQ(AppEventHandler(163, &query), 0);
        // A text payload's result starts at -1, so 0 is an answer the handler wrote, even for a
        // cache number as odd as 0xFFFFFFFF.
        EXPECT_EQ(query.result, 0) << cache;
    }
    SendValue(166, 7);
    EXPECT_EQ(GetConfigStore()->GetInt("Application", "TimeZoneOverride"), 7);
    // The override is stored in the shared configuration, so it is set back to -1 for later tests.
    Config_SetUserInt("Application", "TimeZoneOverride", -1);
}

TEST_F(AppEventHandlerTest, PickOnMapConfirmAndZoomButtonsFollowTheirValues) {
    QorWidget* pick = m_root->ShowDialog(W(u"pickonmapdlg"), false);
    QorWidget* ok = pick->FindChild(W(u"ok"), true);
    // 0 disables the confirm button and another value, here 3, enables it.
    SendValue(5, 0);
    EXPECT_TRUE(ok->TestState(WidgetState::kDisabled, false));
    SendValue(5, 3);
    EXPECT_FALSE(ok->TestState(WidgetState::kDisabled, false));
    QorWidget* address = m_root->ShowDialog(W(u"addresswiz_pickonmap"), false);
    SendValue(5, 0);
    EXPECT_TRUE(address->FindChild(W(u"Done"), true)->TestState(WidgetState::kDisabled, false)) << "no \"ok\": \"Done\"";
    EXPECT_FALSE(ok->TestState(WidgetState::kDisabled, false)) << "only the top dialog";

    QorWidget* map = m_root->ShowDialog(W(u"mapview"), false);
    QorWidget* zoomIn = map->FindChild(W(u"ZoomIn"), true);
    // The zoom events look at the map's visible flag, so it is set by hand here and cleared for
    // the last check.
    map->FindChild(W(u"Map"), true)->SetState(WidgetState::kVisible, true);
    zoomIn->SetState(WidgetState::kVisible, true);
    SendValue(72, 0);
    EXPECT_FALSE(zoomIn->TestState(WidgetState::kVisible, false));
    SendValue(73, 1);
    EXPECT_FALSE(zoomIn->TestState(WidgetState::kVisible, false)) << "73 is the other button";
    SendValue(72, 1);
    EXPECT_TRUE(zoomIn->TestState(WidgetState::kVisible, false));
    map->FindChild(W(u"Map"), true)->SetState(WidgetState::kVisible, false);
    // With the map visible this event hid the button above; now it has to be ignored.
    SendValue(72, 0);
    EXPECT_TRUE(zoomIn->TestState(WidgetState::kVisible, false)) << "a hidden map keeps its buttons";
}

TEST_F(AppEventHandlerTest, HomeScreenRequestsActAndAreAlwaysAcknowledged) {
    m_root->RegisterUIFunction(W(u"AddHome"), &RecordFunction);
    // Each case starts from an empty stack, optionally opens one dialog, sends the value and
    // compares the whole stack. The same value can act differently by what is open: 1 replaces
    // "tips_and_tricks" or "home2" with "menu_main" but leaves "tripdlg" alone.
    struct Case {
        uint32_t value;
        const char* openFirst; // a dialog open before the request, or null
        std::vector<std::string> stack;
    };
    const Case cases[] = {
        {0, "tips_and_tricks", {"tips_and_tricks"}},
        {11, "tips_and_tricks", {"tips_and_tricks"}},
        {1, "tips_and_tricks", {"menu_main"}},
        {1, "home2", {"menu_main"}},
        {6, "tips_and_tricks", {"tips_and_tricks", "home2"}},
        {9, nullptr, {"settings_routing_profiles"}},
        {10, nullptr, {"tripdlg"}},
        {1, "tripdlg", {"tripdlg"}},
        {2, nullptr, {}},
    };
    for (const Case& c : cases) {
        while (m_root->DialogCount() > 0) m_root->CloseDialog(m_root->DialogAt(0), 1, 0);
        // Closed dialogs are only queued for deletion; flushing removes them before the next case
        // opens its own.
        m_root->FlushDeletions();
        if (c.openFirst) m_root->ShowDialog(W(std::u16string(c.openFirst, c.openFirst + strlen(c.openFirst)).c_str()), false);
        SendValue(79, c.value);
        EXPECT_EQ(Stack(), c.stack) << c.value;
        // The acknowledgement carries the request's value, and it is sent even for 2, which
        // changes nothing on screen.
        EXPECT_EQ(m_services.Take(), std::vector<std::string>{"generic 68 " + std::to_string(c.value)}) << c.value;
    }
    // Checked after the loop: of all nine requests exactly one ran the registered function.
    EXPECT_EQ(g_functionCalls, std::vector<std::string>{"AddHome"});
}

// ---- the forwarder and the quit request ----

TEST_F(AppEventHandlerTest, TheForwarderPostsApplicationEventsAndPassesOthersBy) {
    AppEventPayload event(120, 5, 0, 0);
    // The return value says who owns the event: 0 means it was posted to the queue, 1 that it was
    // passed by.
    EXPECT_EQ(AppEventForwarder(1, &event), 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{120});
    ValueEventPayload value(120);
    EXPECT_EQ(AppEventForwarder(1, &value), 1);
    EXPECT_EQ(AppEventForwarder(1, nullptr), 1);
    // Still the single 120 from the first call, so neither passed-by payload was posted.
    EXPECT_EQ(Codes(), std::vector<int32_t>{120});

    EXPECT_FALSE(m_app.QuitRequested());
    Send(0, nullptr);
    EXPECT_TRUE(m_app.QuitRequested());
    m_app.ClearQuit();
}

// ---- the phone ----

TEST_F(AppEventHandlerTest, AnEndedCallGivesBackTheMuteFlagItsStartFound) {
    Speech& speech = Speech::Instance();
    // 160 starts a call and 161 ends it. The doubled start is the hard case: with the flag false
    // at first, a second 160 that saved it again would save its own mute, and the end would leave
    // speech muted. An end without a start must change nothing.
    const std::vector<std::vector<uint32_t>> sequences = {{160, 161}, {160, 160, 161}, {161}, {160, 161, 161}};
    for (bool before : {false, true}) {
        for (const auto& sequence : sequences) {
            speech.muted.store(before);
            for (uint32_t id : sequence) {
                Send(id, nullptr);
                if (id == 160) {
                    EXPECT_TRUE(speech.muted.load());
                }
            }
            EXPECT_EQ(speech.muted.load(), before) << "after " << sequence.size() << " events";
            EXPECT_FALSE(PhoneCallActive());
        }
    }
    m_services.Take();
    // Drops what the sequences above posted, so that the codes below come from a single event.
    m_app.Queue()->Clear();
    Send(160, nullptr);
    EXPECT_EQ(Codes(), std::vector<int32_t>{19});
    EXPECT_EQ(m_services.Take(), std::vector<std::string>{"window " + std::to_string(FrameMessage::kShow)});
    // Empties the queue, so the 19 seen after the call ends is a new post and not the one from its
    // start.
    Drain();
    Send(161, nullptr);
    EXPECT_EQ(Codes(), std::vector<int32_t>{19});
    speech.muted.store(false);
}

TEST_F(AppEventHandlerTest, ConcurrentPhoneAndTickEventsFromAWorkerOnlyPost) {
    Speech& speech = Speech::Instance();
    speech.muted.store(false);
    // The worker sends events while this thread walks the dialogs. A handler that touched the
    // dialogs from the worker would race with that walk, which is why these events may only post.
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) {
            Send(4, nullptr);
            Send(160, nullptr);
            Send(161, nullptr);
        }
    });
    for (int i = 0; i < 50; ++i) m_root->FindDialog(W(u"menu_main"));
    worker.join();
    EXPECT_FALSE(speech.muted.load());
    EXPECT_FALSE(PhoneCallActive());
    EXPECT_FALSE(Codes().empty());
}

// ---- custom widgets ----

TEST_F(AppEventHandlerTest, CustomWidgetTypesGetTheirKindsAndStateBits) {
    // Showing the dialog makes the widget factory ask the handler for each type it does not build
    // itself.
    QorWidget* dash = m_root->ShowDialog(W(u"dash"), false);
    ASSERT_NE(dash, nullptr);
    struct Expect {
        const char16_t* name;
        uint8_t kind;
        uint32_t bits;
    };
    const Expect cases[] = {
        {u"arrow", WidgetKind::kCustom, WidgetState::kSlicedStrip}, {u"scale", WidgetKind::kCustom, WidgetState::kInactive},
        {u"lanes", WidgetKind::kCustom, 0}, {u"shield", WidgetKind::kLabel, WidgetState::kInactive},
        {u"flow", WidgetKind::kCustom, WidgetState::kInactive},
    };
    for (const Expect& c : cases) {
        QorWidget* w = dash->FindChild(W(c.name), true);
        ASSERT_NE(w, nullptr) << Narrow(W(c.name));
        EXPECT_EQ(w->Kind(), c.kind) << Narrow(W(c.name));
        // No bits are listed for the lanes widget, and asking for none would prove nothing; a
        // separate check below makes sure that it has neither of the two.
        if (c.bits != 0) {
            EXPECT_TRUE(w->TestState(c.bits, false)) << Narrow(W(c.name));
        }
    }
    EXPECT_FALSE(dash->FindChild(W(u"lanes"), true)->TestState(WidgetState::kSlicedStrip | WidgetState::kInactive, false));
    auto* scale = dynamic_cast<ScaleOfMilesWidget*>(dash->FindChild(W(u"scale"), true));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->ScaleLength(), 0);
    EXPECT_EQ(scale->ScaleValue(), 0);
    // The handler does not know this type, so no child is made and the name turns up in the
    // reports.
    EXPECT_EQ(dash->FindChild(W(u"map"), true), nullptr) << "the map widget is not one of ours yet";
    ASSERT_EQ(m_reports.lines.size(), 2u);
    EXPECT_NE(m_reports.lines[0].find("Unrecognized widget type: 'mapwidget'"), std::string::npos);

    auto* shield = dynamic_cast<RouteShieldWidget*>(dash->FindChild(W(u"shield"), true));
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(GetWidgetBlockPool()->HoldsBlock(shield));
    // Of the dialog's widgets only the route shield takes a block from the pool, so closing the
    // dialog must bring the count back to 0.
    EXPECT_EQ(WidgetBlocksInUse(), 1u);
    EXPECT_EQ(shield->Shields(), nullptr);
    EXPECT_EQ(shield->PendingShields(), nullptr);
    // The picture may be absent. If there is one, it must be empty and held by a single reference.
    if (ImageRef* picture = shield->Picture()) {
        EXPECT_EQ(picture->bitmap, nullptr);
        EXPECT_EQ(picture->width, 0);
        EXPECT_EQ(picture->refCount.load(), 1);
    }
    // The shut-down step comes before the dialogs go: the pool waits for its last widget.
    DestroyWidgetBlockPool();
    m_root->CloseDialog(dash, 1, 0);
    m_root->FlushDeletions();
    EXPECT_EQ(WidgetBlocksInUse(), 0u);

    // A known address in the result shows "left alone" apart from "set to null", which a null
    // starting value could not.
    QorWidget sentinel(WidgetKind::kCustom, CWideString());
    CustomWidgetRequest unknown(W(u"compass"), W(u"dash\\map"));
    unknown.created = &sentinel;
    EXPECT_EQ(AppEventHandler(kEventCustomWidget, &unknown), 0);
    EXPECT_EQ(unknown.created, &sentinel) << "an unknown type leaves the pointer";
    CustomWidgetRequest exact(W(u"TurnArrowWidget"), W(u"dash\\arrow"));
    AppEventHandler(kEventCustomWidget, &exact);
    // The differently cased name creates nothing, so the request keeps its initial null.
    EXPECT_EQ(exact.created, nullptr) << "names compare exactly";
}

// ---- data sources ----

class CountedSource final : public UIDataSource {
public:
    // Its count of 7 comes without any rows. The type is what tells a registered maker's source
    // from the fallback list.
    CountedSource() : UIDataSource(133) { Subscribe(); }
    uint32_t GetCount() override { return 7; }
    void FillRow(uint32_t, DSItem&) override {}
};

UIDataSource* MakeCounted(const CWideString&) {
    return HeapNew<CountedSource>();
}

// Asks over the bus as a list would. The source is created for the caller, so each test deletes
// what it gets.
UIDataSource* Request(const char16_t* name) {
    DataSourceRequest request(W(name));
    GetEventBus()->Send(kEventDataSourceRequest, &request);
    return request.result;
}

TEST_F(AppEventHandlerTest, EveryListGetsASourceAndUnknownNamesAreReported) {
    UIDataSource* fav = Request(u"favds");
    auto* fallback = dynamic_cast<ItemListDataSource*>(fav);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->Ids()[0], DataSourceMgr::kFallbackRefreshEvent);
    EXPECT_FALSE(fallback->HasFilter());
    // An unregistered name still yields a usable, empty list, so the report is the only sign that
    // the name was wrong.
    EXPECT_EQ(m_reports.lines, std::vector<std::string>{"Invalid DS name: favds"});
    EXPECT_EQ(fallback->GetCount(), 0u);
    HeapDelete(fav);

    m_reports.lines.clear();
    UIDataSource* empty = Request(u"");
    EXPECT_NE(dynamic_cast<ItemListDataSource*>(empty), nullptr);
    EXPECT_TRUE(m_reports.lines.empty()) << "an empty name is no error";
    HeapDelete(empty);

    ASSERT_TRUE(GetDataSourceMgr()->Register(W(u"favds"), &MakeCounted));
    // Registering a name twice returns false and does not replace the first maker.
    EXPECT_FALSE(GetDataSourceMgr()->Register(W(u"favds"), &MakeCounted)) << "the first maker stays";
    UIDataSource* counted = Request(u"favds");
    EXPECT_NE(dynamic_cast<CountedSource*>(counted), nullptr);
    HeapDelete(counted);
    UIDataSource* upper = Request(u"FAVDS");
    EXPECT_NE(dynamic_cast<ItemListDataSource*>(upper), nullptr) << "letter case counts";
    EXPECT_EQ(m_reports.lines, std::vector<std::string>{"Invalid DS name: FAVDS"});
    HeapDelete(upper);
}

TEST_F(AppEventHandlerTest, DeclaredRowsStayInTheFallbackListThroughItsRefreshEvent) {
    QorWidget* lists = m_root->ShowDialog(W(u"lists"), false);
    QorWidget* list = lists->FindChild(W(u"list"), true);
    ASSERT_NE(list, nullptr);
    // The list names a source that does not exist, so it gets the fallback, filled from the
    // "ui_ds" rows: "beta;2" becomes text "beta" with value 2.
    UIDataSource* source = list->DataSource();
    ASSERT_NE(dynamic_cast<ItemListDataSource*>(source), nullptr);
    ASSERT_EQ(source->GetCount(), 2u);
    // Sent with a value and with no payload, since either form might set off a rebuild that would
    // lose the declared rows.
    SendValue(DataSourceMgr::kFallbackRefreshEvent, 1);
    Send(DataSourceMgr::kFallbackRefreshEvent, nullptr);
    source->Cache_Sync();
    ASSERT_EQ(source->GetCount(), 2u);
    DSItem row;
    source->GetRow(1, row);
    EXPECT_EQ(Narrow(row.text[0]), "beta");
    EXPECT_EQ(row.value, 2);
    DSItem past;
    // A marker value: a row index past the end has to leave the item as it was.
    past.value = 9;
    source->GetRow(2, past);
    EXPECT_EQ(past.value, 9) << "nothing past the end";
}

// A list that fills itself, rebuilt only by its refresh event with the filter's value.
class FilteredList final : public ItemListDataSource {
public:
    explicit FilteredList(int32_t filter) : ItemListDataSource(143, filter) { Subscribe(); }
    // Unsubscribes while the object is still a FilteredList; once this destructor has finished, an
    // event could no longer reach its FillRows.
    ~FilteredList() override { Unsubscribe(); }
    int fills = 0;

protected:
    // Adds one row per call, so a count of 1 after two fills shows that the old rows were dropped
    // first.
    void FillRows() override {
        ++fills;
        DSItem item;
        item.text[0] = W(u"row");
        AddRow(item);
    }
};

TEST_F(AppEventHandlerTest, AFilteredListRebuildsOnlyOnItsValue) {
    FilteredList byValue(1);
    FilteredList bare(-1);
    struct Case {
        bool payload;
        uint32_t value;
        int byValueFills;
        int bareFills;
    };
    // The fill counts are running totals. 0 matches neither list and 1 matches the first. No
    // payload matches the one built with -1, and so does 0xFFFFFFFF, which is -1 as a signed
    // number.
    const Case cases[] = {{true, 0, 0, 0}, {true, 1, 1, 0}, {false, 0, 1, 1}, {true, 0xFFFFFFFF, 1, 2}, {true, 1, 2, 2}};
    for (const Case& c : cases) {
        if (c.payload) SendValue(143, c.value);
        else Send(143, nullptr);
        EXPECT_EQ(byValue.fills, c.byValueFills) << c.value;
        EXPECT_EQ(bare.fills, c.bareFills) << c.value;
    }
    EXPECT_EQ(byValue.GetCount(), 1u) << "a rebuild replaces the rows";
    // This payload carries a 1 as well, but it is of the text kind, so the list filtering on 1
    // must not take it for a match.
    TextEventPayload other(1, CWideString());
    Send(143, &other);
    EXPECT_EQ(byValue.fills, 2) << "a payload without a value matches nothing";
}

} // namespace
