#include "data/TmcLinkTable.h"

#include <cstring>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr uint32_t kLinkCountAt = 10;
constexpr uint32_t kFirstLinkAt = 12;
constexpr uint32_t kLinkNumberAt = 4;
constexpr uint32_t kFlagsAt = 6;
constexpr uint32_t kLocationAt = 8;
constexpr uint16_t kDirectionBit = 0x1;

// The key against a stored key, over at most ten bytes, bytes unsigned.
int CompareStored(const char* key, const uint8_t* record) {
    return std::strncmp(key, reinterpret_cast<const char*>(record), TmcLocationKey::kBytes);
}

} // namespace

TmcLinkTable::TmcLinkTable(DataFileRegistry* registry)
    : m_locations(DataFileId::kTmcLocations, registry), m_linkList(DataFileId::kTmcLinks, registry),
      m_linkIndex(DataFileId::kTmcIndex, registry) {}

void TmcLinkTable::Clear() {
    m_locations.ReleaseStream();
    m_linkList.ReleaseStream();
    m_linkIndex.ReleaseStream();
    m_links.ResetStorage();
    m_keys.ResetStorage();
}

int32_t TmcLinkTable::FindLocation(const char* key) {
    if (key == nullptr || !m_locations.Bind()) return -1;
    uint32_t lo = 0;
    uint32_t hi = m_locations.GetCount();
    uint32_t mid;
    for (;;) {
        mid = lo + (hi - lo) / 2;
        const uint8_t* record = Location(mid);
        if (record == nullptr) return -1;
        int order = CompareStored(key, record);
        if (order == 0) break;
        if (order > 0) {
            if (lo == mid) return -1;
            lo = mid;
        } else {
            if (hi == mid) return -1;
            hi = mid;
        }
    }
    // Back to the first of a run of equal keys.
    while (mid > 0) {
        const uint8_t* before = Location(mid - 1);
        if (before == nullptr) return -1;
        if (CompareStored(key, before) != 0) break;
        --mid;
    }
    return mid > uint32_t(INT32_MAX) ? -1 : int32_t(mid);
}

uint32_t TmcLinkTable::LinksOfLocation(const char* key) {
    m_links.SetCount(0);
    int32_t found = FindLocation(key);
    if (found < 0) return 0;
    const uint8_t* location = Location(uint32_t(found));
    if (location == nullptr) return 0;
    uint32_t count = RecordBytes::U16(location + kLinkCountAt);
    uint32_t first = RecordBytes::U32(location + kFirstLinkAt);
    if (!m_links.SetCount(count)) return 0;
    LoadLinks(first, count);
    return count;
}

void TmcLinkTable::LoadLinks(uint32_t first, uint32_t count) {
    uint8_t batch[kLinkBatch * kLinkEntryBytes];
    uint32_t done = 0;
    while (done < count && uint64_t(first) + done <= UINT32_MAX) {
        uint32_t want = count - done < kLinkBatch ? count - done : kLinkBatch;
        uint32_t got = m_linkList.Read(first + done, batch, want);
        if (got == 0) return;
        for (uint32_t i = 0; i < got; ++i) {
            const uint8_t* entry = batch + i * kLinkEntryBytes;
            TmcLink& link = m_links[done + i];
            link.gridId = RecordBytes::U32(entry);
            link.linkNumber = RecordBytes::U16(entry + kLinkNumberAt);
            link.direction = uint8_t(RecordBytes::U16(entry + kFlagsAt) & kDirectionBit);
        }
        done += got;
    }
}

uint32_t TmcLinkTable::LocationsOfLink(uint32_t gridId, uint16_t linkNumber) {
    m_keys.SetCount(0);
    uint32_t at = 0;
    if (!m_linkIndex.FindFirst(gridId, linkNumber, m_linkIndex.GetCount(), &at)) return 0;
    for (uint64_t i = at; i <= UINT32_MAX; ++i) {
        const uint8_t* entry = m_linkIndex.Seek(uint32_t(i));
        if (entry == nullptr) break;
        if (RecordBytes::U32(entry) != gridId || RecordBytes::U16(entry + kLinkNumberAt) != linkNumber) break;
        const uint8_t* location = Location(RecordBytes::U32(entry + kLocationAt));
        if (location == nullptr) break;
        TmcLocationKey key;
        std::memcpy(key.text, location, TmcLocationKey::kBytes);
        if (m_keys.Append(&key, 1) == CDynArray<TmcLocationKey>::kFailed) break;
    }
    return m_keys.Count();
}

int TmcLinkTable::CompareKeys(const TmcLocationKey* a, const TmcLocationKey* b) {
    if (a == nullptr || b == nullptr) return 0;
    CTextConverter* converter = GetTextConverter();
    if (converter == nullptr) return 0;
    // A key of ten characters has no terminator: the comparison stops at the key's end.
    return converter->CompareUtf8Within(a->text, int32_t(TmcLocationKey::kBytes), b->text,
                                        int32_t(TmcLocationKey::kBytes), CTextConverter::kIgnoreCase,
                                        CTextConverter::kAllChars);
}
