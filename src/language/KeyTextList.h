// The names an utterance carries with their pronunciations: item i of the phonetic list is the
// transcription of item i of the written list, and the text-to-speech player turns each pair into
// phoneme markup. A value record: copies duplicate every string of both lists, each list with its own
// length. One object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

class KeyTextList {
public:
    static constexpr uint32_t kGrowBy = 8;

    KeyTextList() = default;
    KeyTextList(const KeyTextList& other);
    KeyTextList& operator=(const KeyTextList& other);
    ~KeyTextList() = default;

    // Appends a pair; 0 when memory ran out (then neither list changed).
    int Add(const CWideString& phonetic, const CWideString& written);
    void Clear();

    OwnedPtrArray<CWideString>& Phonetic() { return m_phonetic; }
    OwnedPtrArray<CWideString>& Written() { return m_written; }
    const OwnedPtrArray<CWideString>& Phonetic() const { return m_phonetic; }
    const OwnedPtrArray<CWideString>& Written() const { return m_written; }

    int32_t value = 0;

private:
    static void CopyList(const OwnedPtrArray<CWideString>& from, OwnedPtrArray<CWideString>& to);

    OwnedPtrArray<CWideString> m_phonetic{kGrowBy};
    OwnedPtrArray<CWideString> m_written{kGrowBy};
};
