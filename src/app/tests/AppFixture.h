// What the application shell's tests stand on: the GUI root's fixture (documents, a root that draws
// nowhere, test dialogs through event 8) and an application object of the test's own whose handlers
// and display the test sets, with its queue started and a pause that records instead of sleeping.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/QorAppContainer.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "app/UiThreadState.h"
#include "widgets/tests/GuiRootFixture.h"

namespace apptest {

class TestApp final : public QorAppContainer {
public:
    DisplayInfo display{};
    std::function<void(const AppEvent&)> onNotification;
    std::function<void(const AppEvent&)> onDisplayChanged;
    std::vector<std::string> paths;
    // false: posted input reaches the queue as it was posted (the queue's own rules under test).
    bool filterInput = true;
    // An input player that runs until a real press stops it, beside the application's own.
    bool playerRunning = false;
    bool PlayerRunning() override { return playerRunning || QorAppContainer::PlayerRunning(); }
    void StopPlayer() override {
        playerRunning = false;
        QorAppContainer::StopPlayer();
    }
    // The application's end, as its module runs it.
    int RunUninit() { return Uninit(0, 0); }
    // false: the hold timer is tracked without its thread; the test posts the ticks itself.
    bool holdThread = false;
    void StartHoldTicks() override {
        if (holdThread) QorAppContainer::StartHoldTicks();
    }
    void StopHoldTicks() override {
        if (holdThread) QorAppContainer::StopHoldTicks();
    }
    int32_t PreFilterInput(int32_t* code, int32_t* param, AppPoint* point, bool fromPlayer) override {
        return filterInput ? QorAppContainer::PreFilterInput(code, param, point, fromPlayer) : 0;
    }
    void PostFilterInput(int32_t code, int32_t param, AppPoint point) override {
        if (filterInput) QorAppContainer::PostFilterInput(code, param, point);
    }

protected:
    void DispatchAppNotification(const AppEvent& event) override {
        if (onNotification) onNotification(event);
    }
    void OnDisplayChanged(const AppEvent& event) override {
        if (onDisplayChanged) onDisplayChanged(event);
    }
    void OnStoragePathRemoved(const CWideString& path) override { paths.push_back(path.GetNarrowText()); }
    DisplayInfo CurrentDisplay() override { return display; }
};

// The names of the dialogs shown through event 2, as the application would show them.
class Pages final : public CEventListener {
public:
    Pages() : CEventListener(2, 0) { Subscribe(); }
    ~Pages() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        shown.push_back(static_cast<TextEventPayload*>(payload)->text.GetNarrowText());
        return 0;
    }
    std::vector<std::string> shown;
};

// The shell showing the pages asked for by event 2 on this thread, as the program does, for a scope.
struct ShellPages {
    std::thread::id outer = SetUiThreadId(std::this_thread::get_id());
    ShellPages() { RegisterAppEventHandler(); }
    ~ShellPages() {
        RemoveAppEventHandler();
        SetUiThreadId(outer);
    }
};

// The pauses the loop took, in milliseconds.
inline std::vector<int32_t>& Pauses() {
    static std::vector<int32_t> pauses;
    return pauses;
}
inline void RecordPause(int32_t ms) {
    Pauses().push_back(ms);
}

class AppTest : public uitest::GuiRootTest {
protected:
    AppTest() {
        // The product's defaults pause after a display change and start speech on the first event.
        Config_SetUserInt("User Settings", "ScreenResizeSleep", 0);
        Config_SetUserInt("Application", "HomeScreenUseFirstRun", 0);
        Config_SetUserInt("Application", "PlayWelcome", 0);
        m_app.StartQueue();
        m_app.SetSleepFunction(RecordPause);
        Pauses().clear();
    }
    ~AppTest() override { m_app.StopQueue(); }

    void Post(int32_t code, int32_t param = 0, AppPoint point = {}) {
        m_app.PostEvent(code, param, point, nullptr, false);
    }
    std::vector<int32_t> Codes() {
        int32_t codes[64];
        const uint32_t n = m_app.Queue()->Codes(codes, 64);
        return std::vector<int32_t>(codes, codes + (n < 64 ? n : 64));
    }
    // Takes and handles every waiting record on this thread.
    void Drain() {
        while (m_app.Queue()->Count() > 0)
            if (AppEvent* record = m_app.Queue()->Dequeue(0)) {
                m_app.DispatchEvent(*record);
                m_app.ReleaseRecord(record);
            }
    }

    TestApp m_app;
};

} // namespace apptest
