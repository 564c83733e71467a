// Windows that other processes find by class and title. On the handheld every window is visible to
// every program; here a window is published: a lock file and a Unix socket in the user's run-time
// folder, both named after a hash of the device root (platform/fs: each device folder is a device of
// its own), the class and the title. A process that finds the lock held has found
// the window: it gets a remote handle, and its posts and its bringing the window forward travel as
// frames through the socket. The publishing process takes frames only from peers of its own user
// (SO_PEERCRED), the socket is mode 0600, and only the message numbers it published the window with are
// posted to the window's queue; anything else is dropped.
//
// The folder: SetInstanceFolder, else XDG_RUNTIME_DIR (when it is a folder of this user that nobody
// else may enter), else /tmp/trovela-<uid> (made mode 0700, refused when it is not ours).
//
// A frame is 24 bytes, little-endian: magic "TWMS" (0x534D5754), message, wParam (64 bits), lParam
// (64 bits). Message 0 asks the window to come forward.
// Thread-safe. One thread of its own ("WindowSocket") serves every published window of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/Window.h"

namespace platform::window {

constexpr uint32_t kFrameMagic = 0x534D5754;
constexpr size_t kFrameBytes = 24;
// The message of a frame that asks the window to come forward.
constexpr uint32_t kRaiseFrame = 0;

struct WindowFrame {
    uint32_t message = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
};

// Encodes one frame into kFrameBytes bytes.
void EncodeWindowFrame(const WindowFrame& frame, uint8_t* out);
// Decodes the frame at the start of bytes; false when fewer than kFrameBytes are there or the magic is
// not ours.
bool DecodeWindowFrame(const uint8_t* bytes, size_t length, WindowFrame* frame);
// The messages a published window takes: kRaiseFrame and those listed.
bool IsAcceptedFrame(const WindowFrame& frame, const uint32_t* accepted, size_t count);

// "" restores the default choice.
void SetInstanceFolder(const std::string& folder);
// The folder in use (made when missing); "" when none is safe to use.
std::string InstanceFolder();

// Publishes the window under its class and title; accepted lists the message numbers that other
// processes may post to it. false when another process holds the name, or no folder or socket can be
// had. The window stops being published when it is destroyed or unpublished.
bool PublishWindow(HWND window, const char* className, const char16_t* title, const uint32_t* accepted,
                   size_t count);
void UnpublishWindow(HWND window);

// A remote handle for the window another process published under class and title, or kNoWindow.
HWND FindPublishedWindow(const char* className, const char16_t* title);
bool IsRemoteWindow(HWND window);
bool PostToRemoteWindow(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool RaiseRemoteWindow(HWND window);

// Frames refused since the process started: from another user, not ours, or not accepted (tests).
uint32_t RefusedFrames();

} // namespace platform::window
