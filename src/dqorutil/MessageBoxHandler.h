// Where messages go when the user interface cannot show them: the platform's message box. Linux has no
// such box of its own, so it is replaceable; the default writes the message to standard error and,
// since nobody can press a button there, answers Cancel where the box has one (a prompt to retry would
// otherwise be answered for ever) and OK elsewhere. Tests and the window layer install their own.
#pragma once

#include <cstdint>

class MessageBoxHandler {
public:
    // The platform's answers for the OK and Cancel buttons.
    static constexpr int kAnswerOk = 1;
    static constexpr int kAnswerCancel = 2;
    // The low bits of `type` choose the buttons; these sets hold a Cancel button.
    static constexpr uint32_t kButtonsMask = 0x0F;
    static constexpr uint32_t kButtonsOkCancel = 1;
    static constexpr uint32_t kButtonsYesNoCancel = 3;
    static constexpr uint32_t kButtonsRetryCancel = 5;

    virtual ~MessageBoxHandler() = default;
    // Shows the message and returns the button the user pressed. `type` holds the message-box flags.
    virtual int Show(const char16_t* text, const char* title, uint32_t type) = 0;
    // Asks the calling thread's message loop to end with the exit code.
    virtual void PostQuit(int exitCode) = 0;
};

// Null restores the default. The handler must outlive its installation.
void SetMessageBoxHandler(MessageBoxHandler* handler);
MessageBoxHandler& CurrentMessageBoxHandler();
