// Sentences put together at run time are translated whole, so that a translation may move its numbers
// and names: Language::TranslateMarkedText turns every number of the sentence into "##" and every
// marked variable ("<<" name ">>") into "%s", looks the resulting template up as a key, fills the
// numbers and names back in and re-attaches the trailing punctuation by the rules of the language.
//
// A variable may instead be expanded in place by a listener of event 10: it receives a
// TextVariableRequest pointing at the end of the template, writes at most `room` characters there and
// reports how many in `written`; its text then becomes part of the key. The event is sent on the
// caller's thread with no lock of the language held, so a listener may itself translate.
//
// Limits: the template holds 1023 characters, the argument list 255, a variable name 255. What does
// not fit is cut; nothing is read or written past them.
#pragma once

#include <cstdint>

#include "dqorutil/CEventPayload.h"

// Event of the bus sent for each marked variable of a marked text.
constexpr uint32_t kEventTextVariable = 10;

constexpr int32_t kMarkedTemplateChars = 1023;
constexpr int32_t kMarkedArgumentChars = 255;
constexpr int32_t kTextVariableNameChars = 255;

// The payload of event 10.
class TextVariableRequest final : public CEventPayload {
public:
    TextVariableRequest() : CEventPayload(kPayloadLanguage) {}

    // Where an expansion goes: room characters are free there (no terminator is needed).
    char16_t* target = nullptr;
    int32_t room = 0;
    // The variable's name, terminated (the sender fills it; left unset here, as a sentence asks for
    // one of these per name).
    char16_t name[kTextVariableNameChars + 1];
    // -1 on sending; a listener that expanded the variable sets the characters it wrote (more than
    // room counts as room).
    int32_t written = -1;
};

// True for the languages that write a decimal comma (all but the English ones, Arabic and Chinese).
bool UsesDecimalComma(int32_t languageId);
