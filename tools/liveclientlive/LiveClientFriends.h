// liveclient --live: the navigator's live side for the friend steps. The hub's friends engine (its own
// thread applies the server's answers) and a live messaging controller that drains the received
// messages on a tick of its own thread, as the program's one-second timer does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LiveFriendSide {
public:
    // tickMs: the controller's tick (its countdowns, position reports and drain); uiFolder: loose UI
    // declarations for the friends' and the status texts (empty: none, the texts are then empty); fix
    // (latitude, longitude; null: none): fed to the GPS store as a receiver's sentences each tick. The
    // map the on-map test reads is the Grid module's.
    LiveFriendSide(uint32_t tickMs, const std::string& uiFolder, const double* fix = nullptr);
    ~LiveFriendSide();
    LiveFriendSide(const LiveFriendSide&) = delete;
    LiveFriendSide& operator=(const LiveFriendSide&) = delete;

    // "friends", "states", "options <id> <blocked> <alert>", "alias <id> <text>", "visibility <0|1>";
    // "delete <id>", "rename <id> <alias>", "block <id> <0|1>", "alert <id> <0|1>" (the list asked first
    // when none came yet; the table printed at once and after the answer); "watch <seconds>" (the change
    // codes, a notice's text when it starts and its end); "status [--for <s>]" (the live state's line
    // after each of its events and each change, for s seconds, 10 by default); "panic" (the current fix
    // as Panic: "panic <result>"); "friendsmap <out.png> [--size WxH] [--zoom 1-12] [--tilt]" (the list
    // and the states, then the map with the friends layer, LiveClientFriendsMap.h); "canned",
    // "setcanned <i> <text> <response>...":
    // 0, 1 failed (no answer), 2 bad usage.
    int Run(const std::vector<std::string>& step);
    static bool IsFriendStep(const std::string& word);
    // The canned-message steps, which need no link.
    static bool IsCannedStep(const std::string& word);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
