// Payloads of bus events. The sender owns the payload (usually on its stack); listeners may write results
// into it, which the sender reads once Send has returned. Each concrete payload sets its kind.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

enum EventPayloadKind : uint32_t {
    kPayloadValue = 1,
    kPayloadCodeValue = 2,
    kPayloadText = 3,
    kPayloadMessageBox = 4,
    kPayloadLanguage = 5,
    kPayloadTextKey = 6,
    kPayloadAppEvent = 7,
    kPayloadWidgetSource = 9,
    kPayloadWidgetCreate = 10,
    kPayloadValuesTexts = 11,
};

class CEventPayload {
public:
    explicit CEventPayload(uint32_t kind) : kind(kind) {}
    virtual ~CEventPayload() = default;

    uint32_t kind;
};

// Kind 1: one number.
class ValueEventPayload : public CEventPayload {
public:
    explicit ValueEventPayload(uint32_t value) : CEventPayload(kPayloadValue), value(value) {}
    uint32_t value;
};

// Kind 2: a code and a value.
class CodeValueEventPayload : public CEventPayload {
public:
    CodeValueEventPayload(uint32_t code, uint32_t value)
        : CEventPayload(kPayloadCodeValue), code(code), value(value) {}
    uint32_t code;
    uint32_t value;
};

// Kind 3: a value and a text (event 2: the screen or dialog to open); result for the listener's answer.
class TextEventPayload : public CEventPayload {
public:
    TextEventPayload(uint32_t value, const CWideString& text)
        : CEventPayload(kPayloadText), value(value), text(text) {}
    uint32_t value;
    CWideString text;
    int32_t result = -1;
};

// Kind 4: a message box to show (event 3); the listener stores the button pressed in result.
class MessageBoxPayload : public CEventPayload {
public:
    MessageBoxPayload(uint32_t type, const CWideString& text, const CWideString& title)
        : CEventPayload(kPayloadMessageBox), type(type), text(text), title(title) {}
    uint32_t type;
    CWideString text;
    CWideString title;
    int32_t result = -1;
};

// Kind 6: a user-visible text to fetch by key (event 11); the listener fills output.
class TextKeyPayload : public CEventPayload {
public:
    TextKeyPayload(const CWideString& input, const char16_t* key)
        : CEventPayload(kPayloadTextKey), input(input), key(key) {}
    CWideString input;
    const char16_t* key;
    CWideString output;
};

// Kind 11: four values and two texts (event 47, a traffic message).
class ValuesTextsPayload : public CEventPayload {
public:
    ValuesTextsPayload(uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3, const CWideString& first,
                       const CWideString& second)
        : CEventPayload(kPayloadValuesTexts), values{v0, v1, v2, v3}, first(first), second(second) {}
    uint32_t values[4];
    CWideString first;
    CWideString second;
};

// Kind 7: an application event for the user-interface thread (event 1), or one to queue at once with its
// queueing result written back into y (event 9).
class AppEventPayload : public CEventPayload {
public:
    AppEventPayload(uint32_t code, uint32_t param, uint32_t x, uint32_t y)
        : CEventPayload(kPayloadAppEvent), code(code), param(param), x(x), y(y) {}
    uint32_t code;
    uint32_t param;
    uint32_t x;
    uint32_t y;
};
