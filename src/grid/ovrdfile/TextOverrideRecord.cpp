/*
 * Implements the three kinds whose record is a variable-length entry in a byte table. Reading runs
 * in the base class: index, the kind's own fields, length byte, text. Inserting builds the entry
 * with the kind's WriteEntry and copies it into a gap of EntryLength bytes; deleting removes that
 * many bytes. The two methods must therefore agree in each kind, and the stored payload may differ
 * from the table entry.
 */
#include "grid/ovrdfile/TextOverrideRecord.h"

#include <cstring>

#include "grid/GridBlob.h"
#include "grid/GridBytes.h"

namespace {

constexpr uint32_t kValueBytes = 4;
constexpr uint32_t kLengthBytes = 1;
constexpr uint32_t kSignPostFieldBytes = 4; // flag, lead, X, Y
constexpr uint32_t kLeadBytes = 1;
constexpr uint32_t kPositionBytes = 2; // X and Y
// Longest entry: a street name's value and length byte before its text.
constexpr uint32_t kMaxEntry = TextOverrideRecord::kMaxText + kValueBytes + kLengthBytes;

} // namespace

TextOverrideRecord::TextOverrideRecord(const OverrideKind& kind) : OverrideRecord(kind) {}

int TextOverrideRecord::SetText(const uint8_t* text, uint32_t length) {
    // Refused text leaves the earlier text and length in place.
    if (text == nullptr || length == 0 || length > kMaxText) return kGridNotDone;
    std::memcpy(m_text, text, length);
    // A non-zero data length is what makes GetData return the text and lets Apply go ahead.
    SetDataLength(length);
    return kGridDone;
}

int TextOverrideRecord::ReadPayload(const uint8_t** cursor, uint32_t* remaining) {
    const uint8_t* index = Take(cursor, remaining, kIndexBytes);
    if (index == nullptr) return kGridNotDone;
    // The payload's copy of the index replaces the one read from the header.
    SetIndex(LoadU32(index));
    if (!ReadFields(cursor, remaining)) return kGridNotDone;
    const uint8_t* length = Take(cursor, remaining, kLengthBytes);
    // A zero length is refused before any text is taken. As with the other failures here, the
    // cursor has already moved past the parts read.
    if (length == nullptr || *length == 0) return kGridNotDone;
    const uint8_t* text = Take(cursor, remaining, *length);
    if (text == nullptr) return kGridNotDone;
    return SetText(text, *length);
}

int32_t TextOverrideRecord::TargetIndex(GridBlob&) const {
    // The index is a byte offset into the table, not an entry number. Values from 0x80000000 up,
    // the unset index among them, turn negative and are refused by Apply.
    return int32_t(Index());
}

// The entry goes in whole or not at all: a failure leaves no part of it in the table.
int TextOverrideRecord::InsertRecord(GridBlob& blob, GridTable& table, uint32_t position) {
    // A record length of 1 marks a byte table, where rows and counts are bytes; in any other table
    // the entry length would be counted in the wrong unit.
    if (TextLength() == 0 || table.RecordLength() != 1) return kGridNotDone;
    uint8_t entry[kMaxEntry];
    WriteEntry(entry);
    uint32_t row = position;
    uint8_t* gap = blob.MakeRoom(&table, &row, EntryLength());
    if (gap == nullptr) return kGridNotDone;
    std::memcpy(gap, entry, EntryLength());
    // MakeRoom gets the row by pointer, so the table is told the row as it stands after that call,
    // not the position asked for.
    table.OnInsert(row);
    return kGridDone;
}

int TextOverrideRecord::DeleteRecord(GridBlob& blob, GridTable& table, uint32_t position) {
    // The length comes from this record, and the table's bytes are not compared with it. A delete
    // must carry a text as long as the entry's: for a street name of 6 bytes, 4 + 1 + 6 = 11 bytes
    // go.
    const uint32_t length = EntryLength();
    // The position is tested first so that the subtraction cannot wrap, and the rest then keeps
    // the removal inside the table.
    if (table.RecordLength() != 1 || position >= table.Count() || length > table.Count() - position)
        return kGridNotDone;
    blob.RemoveRecordSpace(&table, position, length);
    return kGridDone;
}

uint32_t StreetNameOverrideRecord::StoredSize() const {
    // A 6-byte text gives 18 + 4 + 4 + 1 + 6 = 33 bytes.
    return kHeaderBytes + kIndexBytes + kValueBytes + kLengthBytes + TextLength();
}

uint32_t StreetNameOverrideRecord::EntryLength() const {
    return kValueBytes + kLengthBytes + TextLength();
}

void StreetNameOverrideRecord::WriteEntry(uint8_t* out) const {
    StoreU32(out, m_value);
    StoreU8(out + kValueBytes, uint8_t(TextLength()));
    std::memcpy(out + kValueBytes + kLengthBytes, Data(), TextLength());
}

void StreetNameOverrideRecord::WritePayload(uint8_t* out) const {
    StoreU32(out, Index());
    // For this kind the payload is the index followed by exactly the bytes of the table entry.
    WriteEntry(out + kIndexBytes);
}

int StreetNameOverrideRecord::ReadFields(const uint8_t** cursor, uint32_t* remaining) {
    const uint8_t* value = Take(cursor, remaining, kValueBytes);
    if (value == nullptr) return kGridNotDone;
    // Kept in the record because WriteEntry puts it in front of the length byte, in the table as
    // well as in the file.
    m_value = LoadU32(value);
    return kGridDone;
}

uint32_t PhonemeNameOverrideRecord::StoredSize() const {
    return kHeaderBytes + kIndexBytes + kLengthBytes + TextLength();
}

uint32_t PhonemeNameOverrideRecord::EntryLength() const {
    return kLengthBytes + TextLength();
}

void PhonemeNameOverrideRecord::WriteEntry(uint8_t* out) const {
    // The length byte comes first, with no value before it, so the text starts one byte into the
    // entry.
    StoreU8(out, uint8_t(TextLength()));
    std::memcpy(out + kLengthBytes, Data(), TextLength());
}

void PhonemeNameOverrideRecord::WritePayload(uint8_t* out) const {
    StoreU32(out, Index());
    WriteEntry(out + kIndexBytes);
}

void SignPostTextOverrideRecord::SetFields(uint8_t flag, uint8_t lead, uint8_t x, uint8_t y) {
    m_flag = flag;
    m_lead = lead;
    m_x = x;
    m_y = y;
}

uint32_t SignPostTextOverrideRecord::StoredSize() const {
    return kHeaderBytes + kIndexBytes + kSignPostFieldBytes + kLengthBytes + TextLength();
}

uint32_t SignPostTextOverrideRecord::EntryLength() const {
    // The lead byte is in the table only when the flag is 0. A 5-byte text takes 1 + 2 + 1 + 5 = 9
    // bytes then, and 8 with any other flag.
    return (m_flag == 0 ? kLeadBytes : 0u) + kPositionBytes + kLengthBytes + TextLength();
}

void SignPostTextOverrideRecord::WriteEntry(uint8_t* out) const {
    // Has to use the same test as EntryLength, or the copied entry would be a byte short or carry
    // a stray one.
    if (m_flag == 0) *out++ = m_lead;
    *out++ = m_x;
    *out++ = m_y;
    *out++ = uint8_t(TextLength());
    std::memcpy(out, Data(), TextLength());
}

void SignPostTextOverrideRecord::WritePayload(uint8_t* out) const {
    StoreU32(out, Index());
    // WriteEntry cannot be used here: the file form keeps flag and lead whatever the flag is,
    // while the table entry never holds the flag. Reading needs it back to know the entry's
    // length.
    out += kIndexBytes;
    *out++ = m_flag;
    *out++ = m_lead;
    *out++ = m_x;
    *out++ = m_y;
    *out++ = uint8_t(TextLength());
    std::memcpy(out, Data(), TextLength());
}

int SignPostTextOverrideRecord::ReadFields(const uint8_t** cursor, uint32_t* remaining) {
    // All four bytes are taken at once, so a short payload leaves the fields as they were.
    const uint8_t* fields = Take(cursor, remaining, kSignPostFieldBytes);
    if (fields == nullptr) return kGridNotDone;
    SetFields(fields[0], fields[1], fields[2], fields[3]);
    return kGridDone;
}
