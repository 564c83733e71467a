// The events of one TMC message: up to five ALERT-C event codes resolved against tmcevtcode.dat
// (TmcRecords.h) through a one-record cache, with their categories, urgency marks and texts. One
// object per message being decoded, used by one thread; the file is bound on first use.
//
// Failure: a missing or unreadable file makes every search answer -1 (the message then has no event);
// a code not in the file ends the resolution there.
#pragma once

#include <cstdint>

#include "data/RecordFile.h"
#include "qortmc/TmcRecords.h"

class DataFileRegistry;
class Language;

// The categories of the events, by update class.
namespace TmcCategory {
constexpr int8_t kOther = 0;
constexpr int8_t kRoadworks = 1;
constexpr int8_t kWeather = 2;
constexpr int8_t kTraffic = 3;
constexpr int8_t kAccident = 4;
} // namespace TmcCategory

// The category of an update class.
int8_t TmcEventCategory(int8_t updateClass);
// +1 for an urgent ('U') or extremely urgent ('X') event of category 3 or more, else -1.
int8_t TmcUrgencyMark(int8_t urgency, int8_t category);
// True for the 60 event codes of the second kind.
bool TmcIsKind2Code(int32_t code);

class TmcEventList {
public:
    static constexpr int kMaxEvents = 5;
    static constexpr int32_t kTextChars = 1024;

    // Without a registry the Data module's files are read; without a language the program's.
    explicit TmcEventList(DataFileRegistry* registry = nullptr, Language* language = nullptr);

    // Resolves the codes (up to five; 0 ends them) in order; true when at least one resolved.
    bool Resolve(const uint16_t* codes);
    // The record index of the code in the file, or -1.
    int32_t FindCode(int32_t code);
    // The category of each resolved event (and its urgency mark when marks is given); their number.
    int Classify(int8_t* categories, int8_t* marks);
    // The events' texts, a space between, into out (kTextChars characters, cut at 1023).
    void GetText(char16_t* out);

    int Count() const { return m_count; }
    bool IsKind2() const { return m_isKind2; }
    int32_t ResolvedIndex(int i) const { return i >= 0 && i < kMaxEvents ? m_indices[i] : -1; }
    int32_t ResolvedCode(int i) const;

private:
    const uint8_t* Record(int32_t index);

    const uint16_t* m_codes = nullptr;
    RecordFile<TmcEventRecord::kBytes> m_file;
    Language* m_language;
    int32_t m_indices[kMaxEvents] = {-1, -1, -1, -1, -1};
    int m_count = 0;
    bool m_isKind2 = false;
};
