#include "data/RecordFile.h"

#include "data/DataFileRegistry.h"
#include "data/DataModule.h"

namespace {

// Below this many candidates the search stops halving and scans.
constexpr uint32_t kScanSpan = 3;

struct Key12 {
    uint32_t high;
    uint16_t low;
};

Key12 KeyOf(const uint8_t* record) {
    return {RecordBytes::U32(record), RecordBytes::U16(record + 4)};
}

bool Less(Key12 a, Key12 b) {
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

bool Same(Key12 a, Key12 b) {
    return a.high == b.high && a.low == b.low;
}

} // namespace

bool RecordFileBase::Bind() {
    if (m_stream != nullptr) return true;
    if (m_fileId == DataFileId::kNone) return false;
    DataFileEntry* entry =
        m_registry ? m_registry->GetEntry(m_fileId) : DataModule::Instance().GetEntry(m_fileId);
    if (entry) m_stream = entry->Open();
    return m_stream != nullptr;
}

void RecordFileBase::ReleaseStream() {
    if (m_stream == nullptr) return;
    DataStream* stream = m_stream;
    m_stream = nullptr;
    m_current = kNoRecord;
    stream->ReleaseUse();
}

bool RecordFile12::FindFirst(uint32_t key32, uint16_t key16, uint32_t count, uint32_t* index) {
    if (count == 0) return false;
    const Key12 key{key32, key16};
    // Records below lo are smaller than the key (lo itself too once it has moved); records from hi on
    // are not.
    uint32_t lo = 0;
    uint32_t hi = count;
    while (hi - lo > kScanSpan) {
        uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* record = Seek(mid);
        if (record == nullptr) return false;
        if (Less(KeyOf(record), key))
            lo = mid;
        else
            hi = mid;
    }
    if (hi == GetCount()) --hi;
    bool found = false;
    // Downwards, so that the last equal record seen is the first of its run.
    for (int64_t i = hi; i >= int64_t(lo); --i) {
        const uint8_t* record = Seek(uint32_t(i));
        if (record == nullptr) break;
        Key12 k = KeyOf(record);
        if (Less(k, key)) break;
        if (Same(k, key)) {
            found = true;
            if (index) *index = uint32_t(i);
        }
    }
    return found;
}
