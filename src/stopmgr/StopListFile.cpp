/*
 * Turns stop blocks into records and records back into the bytes of a whole file. For reading,
 * FieldTable_ReadBlock fills a reset stop from a source of lines, and the stop is then attached to
 * a road link if it needs one. StopFileReader puts its own line source in between, which notes
 * where a block broke off so that the next call to the table reader can start there. For writing,
 * StopFileBytes formats each stop in a scratch block and appends it to one buffer sized for the
 * worst case.
 */
#include "stopmgr/StopListFile.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/FieldTable.h"
#include "dqorutil/FileFunctions.h"

namespace {

constexpr int32_t kSnapExcludedClass = NearestLink::kRampClass; // snap mode 7
constexpr int32_t kResetVersion = 2;
constexpr uint8_t kBom[2] = {0xFF, 0xFE};
constexpr char16_t kHeaderKey[] = u"Data Version:";
// The longest block one stop can give: every line at the reader's limit and its line end, then the
// empty line and a terminator.
constexpr int32_t kBlockUnits = kStopRecordFieldCount * (int32_t(kFieldLineUnits) + 2) + 3;
constexpr int32_t kStartTextUnits = 32;
constexpr int32_t kHeaderUnits = 128;

bool BestChoiceOnly(uint16_t type) {
    return type == 4 || type == 5 || type == 7 || type == 8;
}

// Writes the low byte first whatever the machine's own byte order: "S" (0053) becomes 53 00.
void PutUnit(uint8_t* at, char16_t unit) {
    at[0] = uint8_t(unit & 0xFF);
    at[1] = uint8_t(unit >> 8);
}

} // namespace

// A block that is not whole gives the same answer as the end of the stream, and nothing is skipped
// to find the next one; StopFileReader does that for list files. The stop is reset even when
// nothing is read.
int32_t StopRecord_ReadNext(StopRecord* stop, CFileStream* stream, bool mapChanged, bool quadrant,
                            bool noReattach, const NearestLinkSources& sources) {
    if (stop == nullptr || stream == nullptr) return kStopNotRead;
    ResetStopRecord(stop);
    if (FieldTable_ReadBlock(StopRecordFieldTable, stream, stop) != 1) return kStopNotRead;
    if (noReattach) return kStopRead;
    // A stored link counts only while the map data is the same, so a changed map attaches even a
    // stop that has both grid and link.
    if (!mapChanged && stop->Grid[0] != -1 && stop->Link[0] != -1) return kStopRead;
    const int attached = Link_GetNearestGridAndLink(*stop, quadrant ? kStopQuadrantLevel1 : 0, kSnapExcludedClass,
                                                    BestChoiceOnly(stop->Type), 0, false, sources);
    return attached == NearestLink::kFound ? kStopRead : kStopReadUnattached;
}

// Lines of the stream, with the start line that ended a damaged block given again to the next block.
class StopFileReader::Lines final : public FieldBlockSource {
public:
    Lines(CFileStream* stream, bool startPending) : m_stream(stream), m_startPending(startPending) {}
    char16_t* ReadLineW(char16_t* buffer, uint32_t length) override {
        if (m_startPending && length > 0) {
            m_startPending = false;
            m_lastWasStart = true;
            ++m_starts;
            // Only the key is given back, so whatever followed it on the damaged line is not
            // repeated. This relies on the table's first entry being the one that starts a block.
            const char16_t* start = StopRecordFieldTable[0].key;
            uint32_t i = 0;
            // Stops one unit short of the length to leave room for the terminator.
            for (; start[i] != 0 && i + 1 < length; ++i)
                buffer[i] = start[i];
            buffer[i] = 0;
            return buffer;
        }
        char16_t* line = m_stream->ReadLineW(buffer, length);
        if (line == nullptr) {
            m_ended = true;
            m_lastWasStart = false;
            return nullptr;
        }
        // Only the kind of line matters here; the table reader parses the same line again for its
        // value.
        const FieldTableEntry* entry = FieldTable_MatchLine(StopRecordFieldTable, line, nullptr, 0, nullptr);
        m_lastWasStart = entry != nullptr && entry->kind == kFieldBlockStart;
        if (m_lastWasStart) ++m_starts;
        return line;
    }
    bool Ended() const { return m_ended; }
    bool LastWasStart() const { return m_lastWasStart; }
    int32_t Starts() const { return m_starts; }

private:
    CFileStream* m_stream;
    bool m_startPending;
    bool m_ended = false;
    bool m_lastWasStart = false;
    int32_t m_starts = 0;
};

// Reads until one block is whole. For the lines Start, Name, Start, Name, End the first pass fails
// at the second Start and marks the damage; the next pass is given that Start again and reads Name
// and End, so one stop comes out and one is dropped.
int32_t StopFileReader::ReadNext(StopRecord* stop, bool mapChanged, bool quadrant, bool noReattach,
                                 const NearestLinkSources& sources) {
    if (stop == nullptr || m_stream == nullptr) return kStopNotRead;
    while (true) {
        // Reset in every pass, so that fields of a dropped block do not show up in the next stop.
        ResetStopRecord(stop);
        Lines lines(m_stream, m_startPending);
        // The new line source has taken the pending start over; left set, it would be given out
        // twice.
        m_startPending = false;
        if (FieldTable_ReadBlock(StopRecordFieldTable, &lines, stop) == 1) break;
        // The end of the file between blocks is the one clean end.
        if (lines.Ended()) {
            // A start line seen before the end means the file stops inside a block.
            if (lines.Starts() > 0) m_damaged = true;
            return kStopNotRead;
        }
        m_damaged = true;
        m_startPending = lines.LastWasStart();
    }
    if (noReattach) return kStopRead;
    if (!mapChanged && stop->Grid[0] != -1 && stop->Link[0] != -1) return kStopRead;
    const int attached = Link_GetNearestGridAndLink(*stop, quadrant ? kStopQuadrantLevel1 : 0, kSnapExcludedClass,
                                                    BestChoiceOnly(stop->Type), 0, false, sources);
    return attached == NearestLink::kFound ? kStopRead : kStopReadUnattached;
}

StopFileBytes::~StopFileBytes() {
    ProgramFree(m_data);
}

// Can be called again: the earlier bytes are freed first, so pointers from Data() end with the
// next Build. Without stops it succeeds with no data and size 0, and not even the mark is written.
bool StopFileBytes::Build(const StopRecord* const* stops, uint32_t count, const char* dataVersion) {
    ProgramFree(m_data);
    m_data = nullptr;
    m_size = 0;
    if (count == 0) return true;
    char16_t header[kHeaderUnits];
    CWideString version;
    version.AssignNarrow(dataVersion ? dataVersion : "");
    int32_t headerUnits = 0;
    for (const char16_t* p = kHeaderKey; *p; ++p)
        header[headerUnits++] = *p;
    // Leaves room for the line end. The key takes 13 units and the loop stops at 125, so a version
    // is cut after 112 units and CR LF still fits into the 128.
    for (uint32_t i = 0; i < version.GetLength() && headerUnits < kHeaderUnits - 3; ++i)
        header[headerUnits++] = version.GetBuffer()[i];
    header[headerUnits++] = u'\r';
    header[headerUnits++] = u'\n';

    char16_t* block = static_cast<char16_t*>(AllocBlock(sizeof(char16_t) * kBlockUnits, nullptr, true, false));
    // Two bytes for the mark, then two for each unit of the header and of a longest block per
    // stop. The loops below write without checking the space, so this bound must cover all they
    // can put.
    const size_t most = 2 + 2 * (size_t(headerUnits) + size_t(count) * kBlockUnits);
    uint8_t* bytes = static_cast<uint8_t*>(AllocBlock(most, nullptr, true, false));
    if (block == nullptr || bytes == nullptr) {
        // Either one may have been allocated without the other, so both are freed.
        ProgramFree(block);
        ProgramFree(bytes);
        return false;
    }
    size_t used = 0;
    bytes[used++] = kBom[0];
    bytes[used++] = kBom[1];
    for (int32_t i = 0; i < headerUnits; ++i, used += 2)
        PutUnit(bytes + used, header[i]);
    for (uint32_t i = 0; i < count; ++i) {
        StopRecord copy;
        // The version is set on a copy because the list's own records are only read here.
        std::memcpy(static_cast<void*>(&copy), stops[i], sizeof copy);
        copy.Version = kResetVersion;
        char16_t start[kStartTextUnits];
        const CWideString number = CWideString::FromInt(int32_t(i));
        CWideString startText;
        startText.Assign(u"Stop ");
        startText.Append(number);
        // "Stop " takes 5 units, a number at most 11 and the terminator 1, so 17 of the 32 units
        // are enough. The number is the position in this save and not a lasting name for the stop.
        std::memcpy(start, startText.GetBuffer(), sizeof(char16_t) * (startText.GetLength() + 1));
        const int32_t units = StopRecord_FormatBlock(&copy, start, block, kBlockUnits);
        for (int32_t k = 0; k < units; ++k, used += 2)
            PutUnit(bytes + used, block[k]);
    }
    ProgramFree(block);
    // The object owns the bytes from here on; the destructor or the next Build frees them.
    m_data = bytes;
    m_size = uint32_t(used);
    return true;
}
