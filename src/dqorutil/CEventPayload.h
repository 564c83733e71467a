// Payloads of bus events. The sender owns the payload (usually on its stack); listeners may write results
// into it, which the sender reads once Send has returned. Each concrete payload sets its kind.
#pragma once

#include <cstdint>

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
