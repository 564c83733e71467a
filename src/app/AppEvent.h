// The application event record: the one way any thread hands work to the user-interface thread. Every
// field is 32 bits wide on the handheld; here the completion callback and its user data are pointers.
//
// Codes run from 1 to 130 and fall into priority classes: 1-26 system, 27-56 input, 57-130
// notifications. The codes other subsystems post are named below as they come to be used.
#pragma once

#include <cstdint>

// Codes of the application event table used outside the application shell.
constexpr int32_t kAppEventFirstCode = 1;
constexpr int32_t kAppEventLastCode = 130;
// The driving screen's periodic step; the GPS store posts it for every new position.
constexpr int32_t kAppEventGuidanceTick = 61;

// Where the event came from.
constexpr int32_t kAppEventSourcePosted = 0;
constexpr int32_t kAppEventSourceUi = -1;

// Completion status handed to the callback.
constexpr int32_t kAppEventRefused = 0;
constexpr int32_t kAppEventHandled = 1;

using AppEventCompletionFn = void (*)(int32_t status, void* userData);

struct AppPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct AppEventCompletion {
    AppEventCompletionFn callback = nullptr;
    void* userData = nullptr;
};

struct AppEvent {
    int32_t source = kAppEventSourcePosted;
    uint32_t tick = 0; // millisecond tick count when the event was queued
    int32_t code = 0;
    int32_t param = 0;
    int32_t x = 0;
    int32_t y = 0;
    AppEventCompletionFn completion = nullptr;
    void* userData = nullptr;
};
