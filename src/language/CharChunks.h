// Storage for many small texts that live and die together: characters are handed out from large
// zero-filled chunks (8192 characters, more for a longer request), never freed one by one, and all
// released at once. A language's keys and texts live here, so that loading several thousand entries
// costs a few allocations. Handed-out characters never move. No lock: the owner guards it.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CHeap.h"

template <class CharT> class CharChunks {
public:
    static constexpr uint32_t kChunkChars = 8192;
    static constexpr uint32_t kChunkListGrowBy = 8;

    CharChunks() = default;
    ~CharChunks() { Release(); }
    CharChunks(const CharChunks&) = delete;
    CharChunks& operator=(const CharChunks&) = delete;

    // n zeroed characters, or null when memory runs out. A request that does not fit in the room left
    // in the last chunk opens a new one; the room left behind is not used again.
    CharT* Allocate(uint32_t n) {
        Chunk* last = m_chunks.Count() ? &m_chunks.Data()[m_chunks.Count() - 1] : nullptr;
        if (last == nullptr || last->capacity - last->used < n) {
            uint32_t capacity = n > kChunkChars ? n : kChunkChars;
            auto* chars = static_cast<CharT*>(AllocZeroed(capacity, sizeof(CharT)));
            if (chars == nullptr) return nullptr;
            Chunk chunk{chars, capacity, 0};
            if (m_chunks.Append(&chunk, 1) == CDynArray<Chunk>::kFailed) {
                ProgramFree(chars);
                return nullptr;
            }
            last = &m_chunks.Data()[m_chunks.Count() - 1];
        }
        CharT* at = last->chars + last->used;
        last->used += n;
        return at;
    }

    void Release() {
        for (uint32_t i = 0; i < m_chunks.Count(); ++i)
            ProgramFree(m_chunks.Data()[i].chars);
        m_chunks.ResetStorage();
    }

    uint32_t ChunkCount() const { return m_chunks.Count(); }

private:
    struct Chunk {
        CharT* chars;
        uint32_t capacity;
        uint32_t used;
    };

    CDynArray<Chunk> m_chunks{kChunkListGrowBy};
};
