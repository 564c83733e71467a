// The match lists of a ranking as text files, one per stage, for following what each step did. Only
// with "Geocoding\DumpGeocodeLog" set; the file names are fixed texts of the ranking, resolved as any
// bare file name is.
#include <cstdio>
#include <cstring>
#include <string>

#include "dqorutil/CFileStream.h"
#include "geocode/GeoContext.h"
#include "geocode/MatchRanker.h"
#include "link/LinkListCache.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"

namespace {

// The pointer lists print their name level with two spaces after it, the value lists with one.
std::string MatchBlock(int32_t index, const MatchRecord& m, const char* street, const char* type,
                       bool pointerList) {
    const char* nameGap = pointerList ? "  " : " ";
    char block[2048];
    // Each number is cast to the type its conversion expects, as snprintf cannot convert it. The
    // grid passes through int32_t first, so an id with the top bit set prints as the same negative
    // number whether long has 32 or 64 bits. A text too long for the block is cut at 2047
    // characters.
    std::snprintf(
        block, sizeof block,
        "\nMatch: %d \nGrid:%ld \nLink:%d \nTrust: %d \nStreet Index:%d \nZip Code Left:%s \nZip Code "
        "Right:%s \nName Match Level:%d%s\nZip Match Level:%d \nZip Match Level Reason Code %d \nAddress "
        "Match Level:%ld \nType Match Level:%d \nPreffix Match Level:%d \nSuffix Match Level:%d \nError "
        "Value:%d \nMin Left Address:%ld \nMax Left Address:%ld \nMin Right Address:%ld \nMax Right "
        "Address:%ld \nMin Address:%ld \nMax Address:%ld \nStreet Prefix:%d \nStreet Suffix:%d \nStreet "
        "Name:%s \nStreet Type:%s\n",
        int(index), long(int32_t(m.grid)), int(m.link), int(m.trust), int(m.streetIndex), m.zipLeft,
        m.zipRight, int(m.nameLevel), nameGap, int(m.zipLevel), int(m.zipReason), long(m.addressLevel),
        int(m.typeLevel), int(m.prefixLevel), int(m.suffixLevel), int(m.flags), long(m.minLeft),
        long(m.maxLeft), long(m.minRight), long(m.maxRight), long(m.minAddress), long(m.maxAddress),
        int(m.prefixId), int(m.suffixId), street, type);
    return block;
}

// One dump, opened and headed by the constructor and closed by the destructor. When opening fails,
// Write does nothing and nothing is closed.
class DumpFile {
public:
    explicit DumpFile(const char16_t* path, const char* fileName)
        : m_stream(path, kOpenWrite, kKindBinary, 0, nullptr) {
        if (m_stream.Open() != 0) return;
        // Set before the heading, since Write drops its text while this is false.
        m_open = true;
        char heading[128];
        std::snprintf(heading, sizeof heading, "\n***** %s *****\n", fileName);
        Write(heading);
    }
    ~DumpFile() {
        if (m_open) m_stream.Close();
    }
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    bool IsOpen() const { return m_open; }
    void Write(const std::string& text) {
        if (m_open) m_stream.Write(text.data(), 1, uint32_t(text.size()));
    }

private:
    CFileStream m_stream;
    bool m_open = false;
};

// The bare name as a wide path (the names are ASCII).
std::u16string WideName(const char* fileName) {
    std::u16string wide;
    // Through uint8_t, so a byte of 0x80 or more is not sign-extended: 0xE9 becomes 0x00E9, not
    // 0xFFE9, where char is signed.
    for (const char* p = fileName; *p; ++p)
        wide.push_back(char16_t(uint8_t(*p)));
    return wide;
}

} // namespace

namespace {

// Serves both kinds of list: each(i) answers record i or null, for i below count.
template <class Each>
void WriteDump(const MatchRanker& ranker, const char* fileName, uint32_t count, Each each, bool pointerList) {
    if (!ranker.dumpLog) return;
    // Declared before the file, so it is destroyed after the stream that was given its buffer.
    const std::u16string path = WideName(fileName);
    DumpFile file(path.c_str(), fileName);
    if (!file.IsOpen()) return;
    // Without a context the records are still written, with an empty street and the default type
    // record.
    LinkListCache* lists = ranker.context ? ranker.context->Sources().names.Lists() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const MatchRecord* m = each(i);
        // A null entry is left out but keeps its number: with entry 1 null, the blocks are
        // numbered 0 and 2.
        if (m == nullptr) continue;
        // Cleared for each record, so a grid that does not open leaves the street empty instead of
        // showing the one before.
        char street[MatchRanker::kNameBytes + 1] = {};
        if (ranker.context) {
            const GridRef grid = Link_OpenGrid(ranker.context->Sources().links, uint32_t(m->grid));
            if (grid.HasGrid())
                Link_GetStreetName(grid, m->link, street, MatchRanker::kNameBytes, StreetNameOptions{},
                                   ranker.context->Sources().names);
        }
        AffixRecord type;
        // Set to the default again, so that nothing a failed lookup may have written is printed.
        if (lists == nullptr || !lists->GetTypeRecord(m->typeId, &type)) type = AffixRecord();
        file.Write(MatchBlock(int32_t(i), *m, street, type.fullForm, pointerList));
    }
}

} // namespace

// The list is not const because At is not; i stays below Count, so the spare record is never
// dumped.
void MatchRanker::DumpMatches(const char* fileName, MatchArray& list) const {
    WriteDump(
        *this, fileName, list.Count(), [&list](uint32_t i) { return &list.At(i); }, false);
}

void MatchRanker::DumpMatches(const char* fileName, const MatchPtrList& list) const {
    WriteDump(
        *this, fileName, list.Count(), [&list](uint32_t i) { return list.GetAt(i); }, true);
}
