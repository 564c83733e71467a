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

// Codes the shell itself handles or merges by rule.
namespace AppCode {
constexpr int32_t kDisplayChanged = 2;
constexpr int32_t kDeviceArrived = 3;
constexpr int32_t kStorageRemoved = 4;
constexpr int32_t kStoragePathRemoved = 5; // param: a path kept by the application object
constexpr int32_t kPowerNotice = 6;
constexpr int32_t kRedraw = 7;
constexpr int32_t kLanguageReload = 9;
constexpr int32_t kRegistryDestination = 11;
constexpr int32_t kDayNight = 12;
constexpr int32_t kSharedDestination = 13;
constexpr int32_t kContactDestination = 14;
constexpr int32_t kClose = 16;
constexpr int32_t kShowHide = 19;
constexpr int32_t kMemoryCleanup = 26;
constexpr int32_t kKeyDown = 29;
constexpr int32_t kKeyUp = 30;
constexpr int32_t kCharacter = 31;
constexpr int32_t kFocusCharacter = 32;
constexpr int32_t kActivate = 33;
constexpr int32_t kPointerMove = 34;
constexpr int32_t kDrag = 35;
constexpr int32_t kFlick = 36;
constexpr int32_t kPointerLeft = 37;
constexpr int32_t kPointerPressHeld = 38;
constexpr int32_t kZoomFirst = 41;
constexpr int32_t kZoomLast = 43;
constexpr int32_t kZoomBegin = 41;
constexpr int32_t kZoomEnd = 42;
constexpr int32_t kZoomMove = 43;
constexpr int32_t kTap = 45;
constexpr int32_t kLeftDown = 46;
constexpr int32_t kLeftUp = 47;
constexpr int32_t kDoubleClick = 48;
constexpr int32_t kRightDown = 50;
constexpr int32_t kRightUp = 51;
constexpr int32_t kHoldTick = 53;
constexpr int32_t kFocusKeyFirst = 55;
constexpr int32_t kFocusKeyLast = 56;
constexpr int32_t kOneSecond = 60;
constexpr int32_t kProgress = 65;
constexpr int32_t kDataChanged = 66;
constexpr int32_t kScreenCapture = 82;
constexpr int32_t kLiveMessaging = 96;
constexpr int32_t kLiveScreens = 98;
constexpr int32_t kPanelLayout = 104;
constexpr int32_t kRepaint = 114;
constexpr int32_t kFirstNamedFunction = 115;
// Input codes: dropped while input is blocked.
constexpr int32_t kFirstInput = 27;
constexpr int32_t kLastInput = 56;
} // namespace AppCode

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
