// One result of a type-ahead search, as the sources deliver it and the result lists show it. The
// concrete classes belong to the sources; this base carries what the lists sort, merge and show.
// Entries are made with HeapNew and shared by reference: a list holds one reference per array it keeps
// the entry in, and the entry deletes itself when the last one goes.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"

// The part of a concrete class's record that the lists read: what kind of result it is.
struct ResultMatchInfo {
    int32_t kind = 0;
};

class CResultEntry {
public:
    static constexpr int32_t kNoMatch = 6;

    // matchInfo stays the concrete class's; the entry only reads it.
    CResultEntry(const CWideString& text, const CWideString& secondText, int32_t score, bool pinned,
                 const ResultMatchInfo* matchInfo);
    virtual ~CResultEntry() = default;
    CResultEntry(const CResultEntry&) = delete;
    CResultEntry& operator=(const CResultEntry&) = delete;

    // 0 when the two stand for the same thing; otherwise the sign orders them.
    virtual int IsSameAs(const CResultEntry& other) const = 0;

    // Both answer the new count. An entry starts with none; a Release that reaches 0 deletes it.
    int AddRef();
    int Release();

    // -1 without a record.
    int32_t Kind() const { return matchInfo ? matchInfo->kind : -1; }

    CWideString text;
    CWideString secondText;
    int32_t score;
    // How the text matches the search text, 0 (best) to 6 (not at all); set when the view is built.
    int32_t matchClass = kNoMatch;
    const ResultMatchInfo* matchInfo;
    // Pinned entries always come first.
    bool pinned;

private:
    CritSectionLock m_entryLock;
    int32_t m_refCount = 0;
};
