// liveclient --live: the friend steps (LiveClientFriends.h).
#include "tools/liveclientlive/LiveClientFriends.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "msg/FriendMessages.h"
#include "qorapp/qorlivemain/LiveAmicor.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "qorapp/qorlivemain/live/LiveFriendRequests.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "tools/liveclientlive/ClientSettings.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;

constexpr uint32_t kAppNotifySdkQueued = 97;

// The application notifications the friend steps take, from any thread: 98's change codes, and 97,
// after which the controller routes the server's replies at once.
struct Changes {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<int32_t> codes;
    bool repliesQueued = false;
};
Changes* g_changes = nullptr;

int32_t AppHook(uint32_t, CEventPayload* payload) {
    const auto* event = dynamic_cast<AppEventPayload*>(payload);
    if (event == nullptr || g_changes == nullptr) return 0;
    std::lock_guard<std::mutex> hold(g_changes->lock);
    if (event->code == kAppNotifyAmicorChanged)
        g_changes->codes.push_back(int32_t(event->param));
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

} // namespace

struct LiveFriendSide::State {
    Changes changes;
    std::unique_ptr<LiveMessagingController> controller;
    std::unique_ptr<UICfgMgr> declarations;
    std::thread ticker;
    bool stopping = false;
    AmicorMessaging* engine = nullptr;

    // Prints the change codes as they come until `wanted` came; false when it never did.
    bool WaitFor(int32_t wanted) {
        std::unique_lock<std::mutex> hold(changes.lock);
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(LiveModule::ReplyWaitMs());
        for (;;) {
            while (!changes.codes.empty()) {
                const int32_t code = changes.codes.front();
                changes.codes.pop_front();
                std::printf("change %d\n", int(code));
                if (code == wanted) return true;
            }
            if (changes.arrived.wait_until(hold, until) == std::cv_status::timeout && changes.codes.empty())
                return false;
        }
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
    }
};

LiveFriendSide::LiveFriendSide(uint32_t tickMs, const std::string& uiFolder)
    : m_state(std::make_unique<State>()) {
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
    // The controller is the user-interface thread's: only the ticker touches it, as the program's timer
    // and its notification 97 do.
    m_state->ticker = std::thread([state = m_state.get(), tickMs] {
        Changes& c = state->changes;
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMs);
        std::unique_lock<std::mutex> hold(c.lock);
        while (!state->stopping) {
            c.arrived.wait_until(hold, next, [&] { return state->stopping || c.repliesQueued; });
            if (state->stopping) break;
            const bool replies = std::exchange(c.repliesQueued, false);
            const bool tick = std::chrono::steady_clock::now() >= next;
            if (tick) next += std::chrono::milliseconds(tickMs);
            hold.unlock();
            if (replies) state->controller->ProcessServerReplies();
            if (tick) {
                if (state->engine) state->engine->OnTick();
                state->controller->ProcessQueuedMessages();
            }
            hold.lock();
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
    m_state->controller.reset();
    DeleteAppHub();
    UICfgMgr::SetInstance(nullptr);
    m_state->declarations.reset();
    if (CEventBus* bus = GetEventBus()) bus->SetAppHook(nullptr);
    g_changes = nullptr;
}

bool LiveFriendSide::IsFriendStep(const std::string& word) {
    return word == "friends" || word == "states" || word == "options" || word == "alias" ||
           word == "visibility";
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
    if (w[0] == "friends" && w.size() == 1) {
        if (SendFriendListRequest() < 1) return std::printf("not sent\n"), kFailed;
        s.engine->SetFriendListRequested(true);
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
    } else {
        return kUsage;
    }
    if (!s.WaitFor(wanted)) return std::printf("no response\n"), kFailed;
    if (wanted == kAmicorVisibilityApplied)
        std::printf("visibility %d\n", s.engine->VisibilityShown() ? 1 : 0);
    s.PrintTable();
    return 0;
}
