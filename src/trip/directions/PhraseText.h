// What the instruction phrases share: a phrase built in a caller's buffer through AppendBounded,
// translated words in the trip's language (the key itself without a language object), and the
// jurisdiction facts the phrases test. Internal to the directions' phrase files.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "language/Language.h"
#include "region/RegionTables.h"
#include "trip/directions/DirectionsReport.h"
#include "trip/directions/Maneuver.h"

namespace phrasetext {

// Translation flags of the phrases (TextFlags.h combined as the phrases use them).
constexpr uint32_t kAsStored = 0;
constexpr uint32_t kUpper = 0x1;
constexpr uint32_t kLower = 0x2;
constexpr uint32_t kUpperLeadingSpace = 0x5;
constexpr uint32_t kLowerTrailing = 0x10;
constexpr uint32_t kUpperTrailing = 0x11;
constexpr uint32_t kLowerSpaced = 0x14;

// Single keys are cut to these.
constexpr int32_t kShortKeyChars = 31;
constexpr int32_t kLongKeyChars = 127;

// Language ids the phrases test.
constexpr int32_t kGerman = 2;
constexpr int32_t kFrench = 3;
constexpr int32_t kSpanish = 4;
constexpr int32_t kItalian = 5;

// A translated word (the key itself without a language object).
class Word {
public:
    Word(Language* language, const char* key, uint32_t flags, int32_t chars = kShortKeyChars);
    const char16_t* Text() const { return m_text; }
    bool IsEmpty() const { return m_text[0] == 0; }

private:
    char16_t m_text[kLongKeyChars + 1];
};

// A phrase in a caller's buffer: at most limit characters, always terminated.
class Phrase {
public:
    Phrase(char16_t* out, int32_t limit) : m_out(out), m_remaining(limit) {
        if (m_out != nullptr) m_out[0] = 0;
        if (m_out == nullptr) m_remaining = 0;
    }
    Phrase& operator<<(const char16_t* text) {
        if (m_out != nullptr) AppendBounded(m_out, text, m_remaining);
        return *this;
    }
    Phrase& operator<<(const Word& word) { return *this << word.Text(); }
    // Empties the phrase and gives its room back.
    void Clear(int32_t limit) {
        if (m_out == nullptr) return;
        m_out[0] = 0;
        m_remaining = limit;
    }
    const char16_t* Text() const { return m_out; }
    int32_t Remaining() const { return m_remaining; }

private:
    char16_t* m_out;
    int32_t m_remaining;
};

// The trip's language object, or the program's.
Language* LanguageOf(const ManeuverList& list);
int32_t LanguageId(const Language* language);

// The maneuver is a ramp or a roundabout.
bool IsRampLike(const Maneuver& m);
bool IsSpecialConnector(uint8_t linkForm);

// The installed table's text of a jurisdiction code, or empty.
CWideString JurisdictionText(int32_t code, int32_t space, int32_t form);
CWideString JurisdictionName(int32_t code, int32_t space, int32_t form);
// Whether the country drives on the left ('L' in its record; without a record on the right).
bool DrivesOnLeft(int32_t country);

// Exact comparison of two terminated texts.
bool SameText(const char16_t* a, const char16_t* b);

} // namespace phrasetext
