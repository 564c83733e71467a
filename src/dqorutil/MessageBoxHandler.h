// Where messages go when the user interface cannot show them: the platform's message box. Linux has no
// such box of its own, so it is replaceable; the default writes the message to standard error. Tests
// and the window layer install their own.
#pragma once

#include <cstdint>

class MessageBoxHandler {
public:
    // The platform's answer for the default button.
    static constexpr int kAnswerOk = 1;

    virtual ~MessageBoxHandler() = default;
    // Shows the message and returns the button the user pressed. `type` holds the message-box flags.
    virtual int Show(const char16_t* text, const char* title, uint32_t type) = 0;
    // Asks the calling thread's message loop to end with the exit code.
    virtual void PostQuit(int exitCode) = 0;
};

// Null restores the default. The handler must outlive its installation.
void SetMessageBoxHandler(MessageBoxHandler* handler);
MessageBoxHandler& CurrentMessageBoxHandler();
