#include "dqorutil/StopRecord.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

static_assert(std::is_trivially_copyable_v<StopRecord> && std::is_standard_layout_v<StopRecord>,
              "StopRecord is copied by value and described by byte offsets");

constexpr int32_t kResetVersion = 2;
constexpr int32_t kNoLink = -1;
constexpr uint16_t kMiddleOfLink = 5000; // 1/10000 of the link's length
constexpr int8_t kResetDirection = 3;
constexpr uint8_t kResetCode = 1;
constexpr int8_t kResetShow = 1;
constexpr size_t kRegionCopyChars = 2;
constexpr int32_t kFormatLineUnits = 512; // one line of a formatted block, terminator included
constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10;

constexpr int32_t kSlotInt = sizeof(int32_t);
constexpr int32_t kSlotShort = sizeof(uint16_t);

constexpr int32_t Slot(size_t fieldOffset, int32_t slot, int32_t width) {
    return static_cast<int32_t>(fieldOffset) + slot * width;
}

#define STOP_FIELD(key, field, kind)                                                                         \
    MakeFieldTableEntry(key, static_cast<int32_t>(offsetof(StopRecord, field)),                              \
                        static_cast<int32_t>(sizeof(StopRecord::field)), kind)
#define STOP_SLOT(key, field, slot, width)                                                                   \
    MakeFieldTableEntry(key, Slot(offsetof(StopRecord, field), slot, width), width, kFieldInteger)
#define STOP_LINK_SLOT(suffix, slot)                                                                         \
    STOP_SLOT(u"Grid" suffix, Grid, slot, kSlotInt), STOP_SLOT(u"Link" suffix, Link, slot, kSlotInt),        \
        STOP_SLOT(u"Distance" suffix, Distance, slot, kSlotInt),                                             \
        STOP_SLOT(u"Percent" suffix, Percent, slot, kSlotShort)

// Copies a text bounded by the field's capacity, zero-filling behind a shorter source.
template <size_t N> void CopyText(char16_t (&target)[N], const char16_t (&source)[N]) {
    size_t i = 0;
    for (; i < N && source[i] != 0; ++i)
        target[i] = source[i];
    for (; i < N; ++i)
        target[i] = 0;
}

int32_t Difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

} // namespace

// "Region" comes before "Direction" here although the record holds them the other way round; the
// files have always been written in this order.
const FieldTableEntry StopRecordFieldTable[kStopRecordFieldCount] = {
    MakeFieldTableEntry(u"Start Stop", 0, 0, kFieldBlockStart),
    STOP_FIELD(u"Name", Name, kFieldWideText),
    STOP_FIELD(u"Address", Address, kFieldWideText),
    STOP_FIELD(u"City", City, kFieldWideText),
    STOP_FIELD(u"State", State, kFieldWideText),
    STOP_FIELD(u"County", County, kFieldWideText),
    STOP_FIELD(u"Zip", Zip, kFieldWideText),
    STOP_FIELD(u"Longitude", Longitude, kFieldInteger),
    STOP_FIELD(u"Latitude", Latitude, kFieldInteger),
    STOP_FIELD(u"Version", Version, kFieldInteger),
    STOP_LINK_SLOT(u"", 0),
    STOP_LINK_SLOT(u"1", 1),
    STOP_LINK_SLOT(u"2", 2),
    STOP_LINK_SLOT(u"3", 3),
    STOP_FIELD(u"Region", Region, kFieldNarrowText),
    STOP_FIELD(u"Direction", Direction, kFieldInteger),
    STOP_FIELD(u"Code", Code, kFieldInteger),
    STOP_FIELD(u"Glyph", Glyph, kFieldInteger),
    STOP_FIELD(u"Type", Type, kFieldInteger),
    STOP_FIELD(u"Size", Size, kFieldInteger),
    STOP_FIELD(u"Show", Show, kFieldInteger),
    STOP_FIELD(u"Sequence", Sequence, kFieldInteger),
    MakeFieldTableEntry(u"End Stop", 0, 0, kFieldBlockEnd),
};

#undef STOP_LINK_SLOT
#undef STOP_SLOT
#undef STOP_FIELD

void ResetStopRecord(StopRecord* record) {
    if (record == nullptr) return;
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    record->Version = kResetVersion;
    for (int i = 0; i < StopRecord::kLinkSlots; ++i) {
        record->Grid[i] = kNoLink;
        record->Link[i] = kNoLink;
        record->Percent[i] = kMiddleOfLink;
    }
    record->Direction = kResetDirection;
    record->Code = kResetCode;
    record->Show = kResetShow;
}

void StopRecord_Copy(StopRecord* target, const StopRecord* source) {
    if (target == nullptr || source == nullptr || target == source) return;
    CopyText(target->Name, source->Name);
    CopyText(target->Address, source->Address);
    CopyText(target->City, source->City);
    CopyText(target->State, source->State);
    CopyText(target->County, source->County);
    CopyText(target->Zip, source->Zip);
    target->Longitude = source->Longitude;
    target->Latitude = source->Latitude;
    for (int i = 0; i < StopRecord::kLinkSlots; ++i) {
        target->Grid[i] = source->Grid[i];
        target->Link[i] = source->Link[i];
        target->Distance[i] = source->Distance[i];
        target->Percent[i] = source->Percent[i];
    }
    target->Direction = source->Direction;
    std::strncpy(target->Region, source->Region, kRegionCopyChars);
    target->Region[kRegionCopyChars] = 0;
    target->Code = source->Code;
    target->Glyph = source->Glyph;
    target->Type = source->Type;
    target->Size = source->Size;
    target->Show = source->Show;
    target->Sequence = source->Sequence;
}

int32_t StopRecord_Compare(const StopRecord* a, const StopRecord* b) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    if (int32_t d = Difference(a->Longitude, b->Longitude)) return d;
    if (int32_t d = Difference(a->Latitude, b->Latitude)) return d;
    for (int i = 0; i < StopRecord::kLinkSlots; ++i) {
        if (int32_t d = Difference(a->Grid[i], b->Grid[i])) return d;
        if (a->Grid[i] == kNoLink) return 0;
        if (int32_t d = Difference(a->Link[i], b->Link[i])) return d;
        if (int32_t d = static_cast<int32_t>(a->Percent[i]) - b->Percent[i]) return d;
    }
    return 0;
}

int32_t StopRecord_FormatBlock(const StopRecord* record, const char16_t* startText, char16_t* out,
                               int32_t outUnits) {
    if (record == nullptr || out == nullptr || outUnits <= 0) return 0;
    int32_t used = 0;
    const auto append = [&](const char16_t* line, int32_t length) {
        if (used + length + 2 >= outUnits) return;
        std::memcpy(out + used, line, length * sizeof(char16_t));
        used += length;
        out[used++] = kCarriageReturn;
        out[used++] = kLineFeed;
    };
    for (const FieldTableEntry* entry = StopRecordFieldTable;; ++entry) {
        char16_t line[kFormatLineUnits];
        append(line, FieldTable_FormatLine(entry, record, startText, line, kFormatLineUnits));
        if (entry->kind == kFieldBlockEnd) break;
    }
    append(u"", 0);
    out[used] = 0;
    return used;
}
