/*
 * Serves affix words by row from three record files, counting the rows on first use. Every public
 * call takes the lock before the lazy count, and a record is decoded into the caller's copy while
 * the lock is held.
 */
#include "link/LinkListCache.h"

#include <cstring>

namespace {

// Stops at the first zero or at the field's end, so out needs bytes + 1 places: a full 8-byte
// field writes 9.
void CopyField(char* out, const uint8_t* field, uint32_t bytes) {
    uint32_t n = 0;
    while (n < bytes && field[n] != 0)
        ++n;
    std::memcpy(out, field, n);
    out[n] = 0;
}

} // namespace

AffixRecord AffixRecord::Read(const uint8_t* p) {
    AffixRecord r;
    r.valid = int16_t(RecordBytes::U16(p + kValidAt));
    r.flags = RecordBytes::U16(p + kFlagsAt);
    CopyField(r.shortForm, p + kShortAt, kShortBytes);
    CopyField(r.fullForm, p + kFullAt, kFullBytes);
    return r;
}

LinkListCache::LinkListCache(DataFileRegistry* registry)
    : m_prefixes(kPrefixFile, registry), m_suffixes(kSuffixFile, registry), m_types(kTypeFile, registry) {}

void LinkListCache::FillLocked() {
    if (m_filled) return;
    m_prefixCount = m_prefixes.GetCount();
    m_suffixCount = m_suffixes.GetCount();
    m_typeCount = m_types.GetCount();
    m_prefixes.Seek(0);
    m_suffixes.Seek(0);
    m_types.Seek(0);
    m_filled = true;
}

int LinkListCache::Fill() {
    CLockGuard hold(m_lock);
    FillLocked();
    return 1;
}

uint32_t LinkListCache::TypeCount() {
    CLockGuard hold(m_lock);
    FillLocked();
    return m_typeCount;
}

// count is a reference because FillLocked may set it during this very call; a copy would still be
// 0 on first use.
int LinkListCache::Get(RecordFile<AffixRecord::kSize>& file, const uint32_t& count, uint32_t n,
                       AffixRecord* out) {
    if (out) *out = AffixRecord();
    CLockGuard hold(m_lock);
    FillLocked();
    if (n >= count) return 0;
    const uint8_t* record = file.Seek(n);
    if (record == nullptr) return 0;
    if (out) *out = AffixRecord::Read(record);
    return 1;
}
