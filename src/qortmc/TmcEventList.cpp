/*
 * Turns the event codes of a message into record indices by bisection over the sorted event file,
 * then answers questions about them. Resolve comes first: it resets the state and fills the
 * indices and the count that Classify and GetText run over. Classify goes back to the file for
 * each record, while GetText asks the language for texts by code and needs no record. The caller's
 * code array is kept by pointer, so it must outlive these calls.
 */
#include "qortmc/TmcEventList.h"

#include <algorithm>
#include <iterator>

#include "language/Language.h"
#include "language/LanguageModule.h"

namespace {

// Ascending: searched by bisection.
constexpr uint16_t kTmcKind2Codes[] = {
    36,   37,   40,   126,  127,  141,  333,  395,  396,  466,  467,  624,  630,  631,  632,
    633,  634,  635,  636,  657,  658,  663,  680,  800,  854,  898,  899,  970,  1065, 1069,
    1070, 1126, 1180, 1217, 1313, 1345, 1346, 1492, 1493, 1496, 1584, 1587, 1588, 1648, 1702,
    1711, 1712, 1762, 1769, 1770, 1771, 1833, 1834, 1835, 1836, 1852, 1862, 1873, 1874, 1882};
// Catches an entry lost or added in an edit, but not a wrong order, which would make the bisection
// miss codes.
static_assert(std::size(kTmcKind2Codes) == 60);

constexpr int8_t kUrgent = 'U';
constexpr int8_t kExtremelyUrgent = 'X';

} // namespace

int8_t TmcEventCategory(int8_t updateClass) {
    switch (updateClass) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 20:
    case 23:
        return TmcCategory::kTraffic;
    case 3:
        return TmcCategory::kAccident;
    case 11:
        return TmcCategory::kRoadworks;
    case 15:
    case 16:
    case 17:
        return TmcCategory::kWeather;
    default:
        return TmcCategory::kOther;
    }
}

// Both conditions must hold: 'X' with update class 3 (accident, 4) gives 1, while 'X' with class
// 11 (roadworks, 1) gives -1.
int8_t TmcUrgencyMark(int8_t urgency, int8_t category) {
    return (urgency == kUrgent || urgency == kExtremelyUrgent) && category >= TmcCategory::kTraffic ? 1 : -1;
}

// The code is compared at full width, so 65572 does not pass for 36, its low 16 bits.
bool TmcIsKind2Code(int32_t code) {
    return std::binary_search(std::begin(kTmcKind2Codes), std::end(kTmcKind2Codes), code);
}

TmcEventList::TmcEventList(DataFileRegistry* registry, Language* language)
    : m_file(TmcFileId::kEventCodes, registry), m_language(language) {}

const uint8_t* TmcEventList::Record(int32_t index) {
    return index < 0 ? nullptr : m_file.Seek(uint32_t(index));
}

// The range searched is low up to but not including high. With codes 36, 40 and 126 in the file, a
// search for 50 reads index 1 (40, low becomes 2), then index 2 (126, high becomes 2), and ends
// with -1.
int32_t TmcEventList::FindCode(int32_t code) {
    int32_t low = 0;
    int32_t high = int32_t(std::min<uint32_t>(m_file.GetCount(), INT32_MAX));
    int32_t previous = -1;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        // A step that lands where the last one did makes no progress: the code is not there.
        if (middle == previous) return -1;
        previous = middle;
        const uint8_t* record = Record(middle);
        if (record == nullptr) return -1;
        const int32_t found = TmcEventRecord::Read(record).code;
        if (found == code) return middle;
        if (found < code)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

bool TmcEventList::Resolve(const uint16_t* codes) {
    m_codes = codes;
    m_count = 0;
    m_isKind2 = false;
    std::fill(std::begin(m_indices), std::end(m_indices), -1);
    if (codes == nullptr) return false;
    for (int i = 0; i < kMaxEvents && codes[i] != 0; ++i) {
        // The file's key is a signed 16-bit number, so the code is converted the same way before
        // comparing; 40000 is searched as -25536.
        const int32_t index = FindCode(int16_t(codes[i]));
        // Stopping here, not skipping, keeps position i of the indices matched to position i of
        // the codes.
        if (index < 0) break;
        m_indices[i] = index;
        ++m_count;
    }
    // The first code alone decides the kind for the whole message.
    if (m_count > 0) m_isKind2 = TmcIsKind2Code(codes[0]);
    return m_count > 0;
}

int32_t TmcEventList::ResolvedCode(int i) const {
    return i >= 0 && i < m_count && m_codes != nullptr ? m_codes[i] : 0;
}

// Either array may be null; one that is given needs room for Count() entries. A record that cannot
// be read ends the loop, so the result can be lower than Count().
int TmcEventList::Classify(int8_t* categories, int8_t* marks) {
    int n = 0;
    for (; n < m_count && n < kMaxEvents && m_indices[n] >= 0; ++n) {
        const uint8_t* record = Record(m_indices[n]);
        if (record == nullptr) break;
        const TmcEventRecord r = TmcEventRecord::Read(record);
        const int8_t category = TmcEventCategory(r.updateClass);
        if (categories) categories[n] = category;
        if (marks) marks[n] = TmcUrgencyMark(r.urgency, category);
    }
    return n;
}

void TmcEventList::GetText(char16_t* out) {
    if (out == nullptr) return;
    out[0] = 0;
    Language* language = m_language ? m_language : GetLanguage();
    int32_t length = 0;
    for (int i = 0; i < m_count && i < kMaxEvents; ++i) {
        char16_t text[Language::kTmcEventTextChars + 1] = {};
        if (language != nullptr)
            language->GetTmcEventText(m_codes[i], text, Language::kTmcEventTextChars + 1, 0);
        if (length > 0 && length < kTextChars - 1) out[length++] = u' ';
        // One character is kept back for the terminator, so a long text is cut and the output
        // still ends in zero.
        for (int32_t k = 0; text[k] != 0 && length < kTextChars - 1; ++k)
            out[length++] = text[k];
        out[length] = 0;
    }
}
