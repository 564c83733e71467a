// A canned message the user sends to friends, with the up to four canned responses the friend can
// pick from. Four of them ship as placeholders ("DEFAULT0" to "DEFAULT3" for the message and the first
// response) whose shown texts are looked up by key each time, so that they follow the language until
// the user replaces them; a placeholder is saved back as its placeholder.
//
// The record always holds five texts (the message, then the responses); a text it could not make reads
// as empty. The user-interface thread's.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

constexpr uint32_t kAmicorResponses = 4;
constexpr uint32_t kAmicorSavedMessageTexts = 1 + kAmicorResponses;
constexpr uint32_t kAmicorSavedMessageSlots = 20;

class AmicorSavedMessage {
public:
    AmicorSavedMessage();
    AmicorSavedMessage(const AmicorSavedMessage& other);
    AmicorSavedMessage& operator=(const AmicorSavedMessage& other);
    ~AmicorSavedMessage() = default;

    // Its texts become copies of the other's (shared copy-on-write).
    void Assign(const AmicorSavedMessage& other);
    bool IsEmpty() const;
    // The message and the first response each "DEFAULT" followed by anything ending in a digit.
    bool IsDefault() const;
    // Shown texts: for a placeholder the translated text of "amicor_msg<digit>" and of the yes, no, maybe
    // and later responses; otherwise what is stored.
    CWideString GetText() const;
    CWideString GetResponseText(uint32_t index) const;
    // As stored, placeholder or not; empty past the responses.
    CWideString GetStoredResponse(uint32_t index) const;
    // The non-empty shown responses joined with ", ".
    CWideString GetResponsesPreview() const;
    // What the settings keep: the message, and the responses joined by tabs (a placeholder keeps its
    // first response alone).
    void GetSaveTexts(CWideString& text, CWideString& responses) const;

    void SetMessage(const CWideString& text) { SetText(0, text); }
    // index below kAmicorResponses; others are ignored.
    void SetStoredResponse(uint32_t index, const CWideString& text);

private:
    const CWideString* TextAt(uint32_t index) const;
    void SetText(uint32_t index, const CWideString& text);

    OwnedPtrArray<CWideString> m_texts;
};
