// liveclient --live: the friend steps (LiveClientFriends.h).
#include "tools/liveclientlive/LiveClientFriends.h"

#include "tools/liveclientlive/LiveClientInbox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "language/Language.h"
#include "gpsdata/GPSData.h"
#include "language/LanguageModule.h"
#include "msg/FriendMessages.h"
#include "qorapp/qorlivemain/LiveAmicor.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "qorapp/qorlivemain/live/LiveFriendRequests.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "testsupport/ProgramDrive.h"
#include "tools/liveclientlive/ClientSettings.h"
#include "tools/liveclientlive/LiveClientFriendsMap.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;

constexpr uint32_t kAppNotifyMessengerEvent = 96;
constexpr uint32_t kAppNotifySdkQueued = 97;
// The status step watches this long when no --for says.
constexpr double kDefaultStatusSeconds = 10.0;

// The application notifications the friend steps take, from any thread: 98's change codes, 96's
// messenger events (the controller keeps the connection state from them) and 97, after which the
// controller routes the server's replies at once.
struct Changes {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<int32_t> codes;
    std::deque<int32_t> connectionEvents;
    bool repliesQueued = false;
};
Changes* g_changes = nullptr;

int32_t AppHook(uint32_t, CEventPayload* payload) {
    const auto* event = dynamic_cast<AppEventPayload*>(payload);
    if (event == nullptr || g_changes == nullptr) return 0;
    std::lock_guard<std::mutex> hold(g_changes->lock);
    if (event->code == kAppNotifyAmicorChanged)
        g_changes->codes.push_back(int32_t(event->param));
    else if (event->code == kAppNotifyMessengerEvent)
        g_changes->connectionEvents.push_back(int32_t(event->param));
    else if (event->code == kAppNotifySdkQueued)
        g_changes->repliesQueued = true;
    else
        return 0;
    g_changes->arrived.notify_all();
    return 0;
}

std::string Narrow(const CWideString& text) {
    const char* narrow = text.GetNarrowText();
    return narrow ? narrow : "";
}

const char* StateName(LiveState state) {
    switch (state) {
    case LiveState::kOff:
        return "off";
    case LiveState::kConnecting:
        return "connecting";
    case LiveState::kLive:
        return "live";
    case LiveState::kRefused:
        return "refused";
    case LiveState::kNoConnection:
        return "no connection";
    }
    return "?";
}

// Counts the live state's events (77, 152) for the ticker, which prints the status after them.
class StatusEvents final : public CEventListener {
public:
    static constexpr uint32_t kIds[] = {LiveMessagingController::kLiveStateChanged,
                                        LiveMessagingController::kConnectionStateChanged};
    StatusEvents() : CEventListener(kIds, 2) { Subscribe(); }
    ~StatusEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        seen.fetch_add(1);
        return 0;
    }
    std::atomic<int32_t> seen{0};
};

} // namespace

struct LiveFriendSide::State {
    Changes changes;
    std::unique_ptr<LiveMessagingController> controller;
    std::unique_ptr<UICfgMgr> declarations;
    std::thread ticker;
    bool stopping = false;
    AmicorMessaging* engine = nullptr;
    // --fix: the position fed to the GPS store each tick.
    bool feedFix = false;
    double fixLatitude = 0, fixLongitude = 0;
    std::unique_ptr<StatusEvents> statusEvents;
    // Under the changes' lock: the controller went live, and asked the list then.
    bool liveSeen = false;
    bool listAsked = false;
    // Step thread only.
    bool controllerListTaken = false;
    // The panic step's press, under the changes' lock, answered by the ticker.
    std::promise<int32_t>* panic = nullptr;
    // While the status step runs: the last line printed (ticker thread only).
    std::atomic<bool> statusOn{false};
    std::string lastStatus;

    // The ticker's step: a fix as a receiver gives it, at the UTC time.
    void FeedFix() {
        const time_t now = std::time(nullptr);
        tm utc{};
        gmtime_r(&now, &utc);
        char when[16], date[16];
        std::snprintf(when, sizeof when, "%02d%02d%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
        std::snprintf(date, sizeof date, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
        const std::string lat = testsupport::NmeaAngle(fixLatitude, true);
        const std::string lon = testsupport::NmeaAngle(fixLongitude, false);
        GPSData& gps = GPSData::Instance();
        for (const std::string& body :
             {std::string("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1"),
              "GPGGA," + std::string(when) + "," + lat + "," + lon + ",1,05,1.3,52.0,M,47.6,M,,",
              "GPRMC," + std::string(when) + ",A," + lat + "," + lon + ",0.0,0.0," + date + ",,,A"}) {
            const std::string line = testsupport::NmeaSentence(body);
            gps.FeedSentence(line.c_str(), int32_t(line.size()));
        }
    }

    // The ticker's step after the controller's: the status line after an event or a change.
    void NoteStatus() {
        if (!statusOn.load() || !statusEvents) return;
        const int32_t events = statusEvents->seen.exchange(0);
        CWideString longText, shortText;
        controller->GetStatusText(longText, false);
        controller->GetStatusText(shortText, true);
        const std::string line = std::string("live ") + StateName(controller->State()) + " \"" + Narrow(longText) +
                                 "\" \"" + Narrow(shortText) + "\"";
        if (events == 0 && line == lastStatus) return;
        lastStatus = line;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    // The next change code, printed; false when none came by then.
    bool NextChange(std::chrono::steady_clock::time_point until, int32_t* code) {
        std::unique_lock<std::mutex> hold(changes.lock);
        while (changes.codes.empty())
            if (changes.arrived.wait_until(hold, until) == std::cv_status::timeout && changes.codes.empty())
                return false;
        *code = changes.codes.front();
        changes.codes.pop_front();
        std::printf("change %d\n", int(*code));
        // Another process may be waiting for the line while this step goes on.
        std::fflush(stdout);
        return true;
    }

    // Prints the change codes as they come until `wanted` came; false when it never did.
    bool WaitFor(int32_t wanted) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(LiveModule::ReplyWaitMs());
        for (int32_t code = 0; NextChange(until, &code);)
            if (code == wanted) return true;
        return false;
    }

    // The list the controller asked when the link went live: the first step that needs a list waits for
    // that one rather than asking again (a second answer would replace the table under the step).
    bool TakeControllerList() {
        if (controllerListTaken) return false;
        controllerListTaken = true;
        std::unique_lock<std::mutex> hold(changes.lock);
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(LiveModule::ReplyWaitMs());
        return changes.arrived.wait_until(hold, until, [&] { return liveSeen; }) && listAsked;
    }

    // The friend steps about one friend need the list first.
    bool HaveList() {
        if (engine->FriendListReceived()) return true;
        if (TakeControllerList()) return WaitFor(kAmicorFriendListApplied);
        if (SendFriendListRequest() < 1) return false;
        engine->SetFriendListRequested(true);
        return WaitFor(kAmicorFriendListApplied);
    }

    // Prints the change codes for the seconds given: a notice when one starts, its end, the table when a
    // friend left it.
    void Watch(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        for (int32_t code = 0; NextChange(until, &code);) {
            if (code == kAmicorFriendDeleted) PrintTable();
            if (code != kAmicorOnlineNotice) continue;
            if (engine->NoticeCount() == 0) {
                std::printf("notice ended\n");
                std::fflush(stdout);
                continue;
            }
            CWideString text = engine->GetOnlineNoticeText();
            // As the screen shows it: translated when the language is up, else without the marks.
            if (LanguageModule::Instance().IsInitialised() && GetLanguage() != nullptr) {
                text = GetLanguage()->TranslateMarkedText(text);
            } else {
                text.Replace(u"<<", u"");
                text.Replace(u">>", u"");
            }
            std::printf("notice \"%s\"\n", Narrow(text).c_str());
            std::fflush(stdout);
        }
    }

    void PrintCanned(uint32_t index) {
        const AmicorSavedMessage* m = engine->GetSavedMessage(index);
        if (m == nullptr) return;
        std::printf("canned %u \"%s\" | %s\n", unsigned(index), Narrow(m->GetText()).c_str(),
                    Narrow(m->GetResponsesPreview()).c_str());
    }

    void PrintTable() {
        std::printf("own %d\n", int(engine->OwnFriendId()));
        AmicorFriendList list;
        engine->Table()->ToList(list);
        std::vector<AmicorFriend*> friends;
        for (uint32_t i = 0; i < list.Count(); ++i)
            friends.push_back(list.GetAt(i));
        std::sort(friends.begin(), friends.end(),
                  [](AmicorFriend* a, AmicorFriend* b) { return a->Id() < b->Id(); });
        for (AmicorFriend* f : friends)
            std::printf("friend %d %s \"%s\" \"%s\" %s map %d\n", int(f->Id()), Narrow(f->GetName()).c_str(),
                        Narrow(f->GetAlias()).c_str(), Narrow(f->GetStatusText()).c_str(),
                        Narrow(f->GetIconName()).c_str(), f->IsShownOnMap() ? 1 : 0);
        std::fflush(stdout);
    }
};

LiveFriendSide::LiveFriendSide(uint32_t tickMs, const std::string& uiFolder, const double* fix)
    : m_state(std::make_unique<State>()) {
    if (fix != nullptr) {
        m_state->feedFix = true;
        m_state->fixLatitude = fix[0];
        m_state->fixLongitude = fix[1];
        GPSData::Instance().AddRef();
    }
    if (!uiFolder.empty()) {
        CWideString folder;
        folder.AssignNarrow((ClientDevicePath(uiFolder) + "\\").c_str());
        if (ConfigStore* store = GetConfigStore()) store->SetUserDirectory("UIConfigDir", folder);
    }
    // The run's own declarations, so that they end with it.
    m_state->declarations = std::make_unique<UICfgMgr>();
    UICfgMgr::SetInstance(m_state->declarations.get());
    g_changes = &m_state->changes;
    if (CEventBus* bus = GetEventBus()) bus->SetAppHook(&AppHook);
    RegisterAmicorMessaging();
    m_state->engine = GetAmicorMessaging();
    m_state->controller = std::make_unique<LiveMessagingController>(GetAppHub());
    m_state->statusEvents = std::make_unique<StatusEvents>();
    // The controller is the user-interface thread's: only the ticker touches it, as the program's timer
    // and its notification 97 do.
    m_state->ticker = std::thread([state = m_state.get(), tickMs] {
        Changes& c = state->changes;
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMs);
        std::unique_lock<std::mutex> hold(c.lock);
        while (!state->stopping) {
            c.arrived.wait_until(hold, next, [&] {
                return state->stopping || c.repliesQueued || !c.connectionEvents.empty() || state->panic;
            });
            if (state->stopping) break;
            const bool replies = std::exchange(c.repliesQueued, false);
            std::deque<int32_t> connection = std::exchange(c.connectionEvents, {});
            std::promise<int32_t>* panic = std::exchange(state->panic, nullptr);
            const bool tick = std::chrono::steady_clock::now() >= next;
            if (tick) next += std::chrono::milliseconds(tickMs);
            hold.unlock();
            for (int32_t event : connection)
                state->controller->OnConnectionEvent(event);
            if (replies) state->controller->ProcessServerReplies();
            if (panic) panic->set_value(state->controller->SendPanic());
            if (tick) {
                if (state->feedFix) state->FeedFix();
                // The program's order: the controller's tick, the engine's, the drain.
                state->controller->OnSecondTick();
                if (state->engine) state->engine->OnTick();
                state->controller->ProcessQueuedMessages();
            }
            state->NoteStatus();
            const bool live = state->controller->liveUp != 0;
            const bool asked = live && state->engine && state->engine->FriendListRequested();
            hold.lock();
            if (live && !state->liveSeen) {
                state->liveSeen = true;
                state->listAsked = asked;
                c.arrived.notify_all();
            }
        }
    });
}

LiveFriendSide::~LiveFriendSide() {
    {
        std::lock_guard<std::mutex> hold(m_state->changes.lock);
        m_state->stopping = true;
        m_state->changes.arrived.notify_all();
    }
    m_state->ticker.join();
    m_state->statusEvents.reset();
    m_state->controller.reset();
    DeleteAppHub();
    UICfgMgr::SetInstance(nullptr);
    m_state->declarations.reset();
    if (CEventBus* bus = GetEventBus()) bus->SetAppHook(nullptr);
    g_changes = nullptr;
    if (m_state->feedFix) GPSData::Instance().Release();
}

bool LiveFriendSide::IsFriendStep(const std::string& word) {
    return word == "friends" || word == "states" || word == "options" || word == "alias" ||
           word == "visibility" || word == "delete" || word == "rename" || word == "block" || word == "alert" ||
           word == "watch" || word == "status" || word == "panic" || word == "friendsmap" || IsCannedStep(word) ||
           IsInboxStep(word);
}

bool LiveFriendSide::IsCannedStep(const std::string& word) {
    return word == "canned" || word == "setcanned";
}

int LiveFriendSide::Run(const std::vector<std::string>& w) {
    State& s = *m_state;
    if (s.engine == nullptr || s.engine->Table() == nullptr) return kFailed;
    auto number = [](const std::string& text, int32_t* out) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        *out = int32_t(v);
        return !text.empty() && *end == 0;
    };
    int32_t wanted = 0;
    if (IsInboxStep(w[0])) return RunInboxStep(w);
    if (w[0] == "status" && (w.size() == 1 || (w.size() == 3 && w[1] == "--for"))) {
        const double seconds = w.size() == 3 ? std::atof(w[2].c_str()) : kDefaultStatusSeconds;
        if (!(seconds > 0.0 && seconds <= 3600.0)) return kUsage;
        s.statusOn.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(long(seconds * 1000)));
        s.statusOn.store(false);
        return 0;
    }
    if (w[0] == "panic" && w.size() == 1) {
        // The controller is the ticker's; the panic button's press is handed to it as a tick would be.
        std::promise<int32_t> sent;
        {
            std::lock_guard<std::mutex> hold(s.changes.lock);
            s.panic = &sent;
            s.changes.arrived.notify_all();
        }
        const int32_t result = sent.get_future().get();
        std::printf("panic %d\n", int(result));
        return result > 0 ? 0 : kFailed;
    }
    if (w[0] == "friends" && w.size() == 1) {
        if (!s.TakeControllerList()) {
            if (SendFriendListRequest() < 1) return std::printf("not sent\n"), kFailed;
            s.engine->SetFriendListRequested(true);
        }
        wanted = kAmicorFriendListApplied;
    } else if (w[0] == "states" && w.size() == 1) {
        if (SendFriendStatesRequest() < 1) return std::printf("not sent\n"), kFailed;
        wanted = kAmicorStatesApplied;
    } else if (w[0] == "options" && w.size() == 4) {
        int32_t id = 0, blocked = 0, alert = 0;
        if (!number(w[1], &id) || !number(w[2], &blocked) || !number(w[3], &alert)) return kUsage;
        if (!s.engine->RequestOptionsChange(id, blocked != 0, alert != 0))
            return std::printf("not sent\n"), kFailed;
        wanted = kAmicorOptionsApplied;
    } else if (w[0] == "alias" && w.size() == 3) {
        int32_t id = 0;
        if (!number(w[1], &id)) return kUsage;
        CWideString alias;
        alias.AssignNarrow(w[2].c_str());
        if (!s.engine->RequestAliasChange(id, alias)) return std::printf("not sent\n"), kFailed;
        wanted = kAmicorAliasApplied;
    } else if (w[0] == "visibility" && w.size() == 2) {
        int32_t on = 0;
        if (!number(w[1], &on) || (on != 0 && on != 1)) return kUsage;
        if (SendAmicorVisibilityRequest(on) < 1) return std::printf("not sent\n"), kFailed;
        s.engine->SetVisibilityRequestPending(true);
        wanted = kAmicorVisibilityApplied;
    } else if (w[0] == "canned" && w.size() == 1) {
        for (uint32_t i = 0; i < s.engine->SavedMessageCount(); ++i)
            s.PrintCanned(i);
        return 0;
    } else if (w[0] == "setcanned" && w.size() >= 3 && w.size() <= 3 + kAmicorResponses) {
        int32_t index = 0;
        if (!number(w[1], &index) || index < 0) return kUsage;
        AmicorSavedMessage m;
        CWideString text;
        text.AssignNarrow(w[2].c_str());
        m.SetMessage(text);
        for (size_t i = 3; i < w.size(); ++i) {
            text.AssignNarrow(w[i].c_str());
            m.SetStoredResponse(uint32_t(i - 3), text);
        }
        if (!s.engine->SetSavedMessage(uint32_t(index), m)) return std::printf("not set\n"), kFailed;
        s.PrintCanned(uint32_t(index));
        return 0;
    } else if (w[0] == "friendsmap") {
        FriendsMapRequest request;
        if (!ParseFriendsMap(w, &request)) return kUsage;
        // The friends on the map are the online ones with a position: the list, then their states.
        if (!s.HaveList()) return std::printf("no list\n"), kFailed;
        if (SendFriendStatesRequest() < 1) return std::printf("not sent\n"), kFailed;
        if (!s.WaitFor(kAmicorStatesApplied)) return std::printf("no response\n"), kFailed;
        return DrawFriendsMap(*s.engine, request);
    } else if (w[0] == "watch" && w.size() == 2) {
        if (!s.HaveList()) return std::printf("no list\n"), kFailed;
        s.Watch(std::atof(w[1].c_str()));
        return 0;
    } else if ((w[0] == "delete" && w.size() == 2) || (w[0] == "rename" && w.size() == 3) ||
               ((w[0] == "block" || w[0] == "alert") && w.size() == 3)) {
        int32_t id = 0, on = 0;
        if (!number(w[1], &id)) return kUsage;
        if (w[0] != "delete" && w[0] != "rename" && (!number(w[2], &on) || (on != 0 && on != 1))) return kUsage;
        if (!s.HaveList()) return std::printf("no list\n"), kFailed;
        bool sent = false;
        if (w[0] == "delete") {
            sent = s.engine->RequestDeleteFriend(id);
            wanted = kAmicorFriendDeleted;
        } else if (w[0] == "rename") {
            CWideString alias;
            alias.AssignNarrow(w[2].c_str());
            sent = s.engine->RequestAliasChange(id, alias);
            wanted = kAmicorAliasApplied;
        } else {
            // The other relation bit stays as the table has it.
            bool blocked = false, alert = false;
            if (AmicorFriend* f = s.engine->Table()->FindAddRef(id)) {
                blocked = f->IsBlocked();
                alert = f->NotifyWhenOnline();
                f->Release();
            }
            (w[0] == "block" ? blocked : alert) = on != 0;
            sent = s.engine->RequestOptionsChange(id, blocked, alert);
            wanted = kAmicorOptionsApplied;
        }
        if (!sent) return std::printf("not sent\n"), kFailed;
        // At once: the change shown while the friend updates.
        s.PrintTable();
    } else {
        return kUsage;
    }
    if (!s.WaitFor(wanted)) return std::printf("no response\n"), kFailed;
    if (wanted == kAmicorVisibilityApplied)
        std::printf("visibility %d\n", s.engine->VisibilityShown() ? 1 : 0);
    s.PrintTable();
    return 0;
}
