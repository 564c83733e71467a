/*
 * Adds and copies strings in two parallel lists, where a shared index is what ties a transcription
 * to its written form.
 */
#include "language/KeyTextList.h"

KeyTextList::KeyTextList(const KeyTextList& other) : value(other.value) {
    CopyList(other.m_phonetic, m_phonetic);
    CopyList(other.m_written, m_written);
}

KeyTextList& KeyTextList::operator=(const KeyTextList& other) {
    // Clearing first would empty the source when an object is assigned to itself.
    if (&other == this) return *this;
    Clear();
    CopyList(other.m_phonetic, m_phonetic);
    CopyList(other.m_written, m_written);
    value = other.value;
    return *this;
}

// Appends to what the target already holds, so assignment has to clear it first.
void KeyTextList::CopyList(const OwnedPtrArray<CWideString>& from, OwnedPtrArray<CWideString>& to) {
    for (uint32_t i = 0; i < from.Count(); ++i) {
        CWideString* item = from.GetAt(i);
        if (item != nullptr) to.AppendCopy(item);
    }
}

int KeyTextList::Add(const CWideString& phonetic, const CWideString& written) {
    CWideString first(phonetic);
    CWideString second(written);
    if (m_phonetic.AppendCopy(&first) == CPtrArray::kFailed) return 0;
    if (m_written.AppendCopy(&second) == CPtrArray::kFailed) {
        // Takes back the item just appended, so later pairs still share an index.
        m_phonetic.RemoveAt(m_phonetic.Count() - 1);
        return 0;
    }
    return 1;
}

void KeyTextList::Clear() {
    m_phonetic.Clear();
    m_written.Clear();
}
