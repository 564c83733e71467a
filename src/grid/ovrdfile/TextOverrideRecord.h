// Override records of the byte tables Street Names, Phoneme Names and SignPost Description: the record
// carries one entry's text and fields, and adds or removes the whole entry (its bytes in the table
// format) at the byte position of its index. A new record has no data; the text is 1 to 255 bytes.
//
// Payloads behind the header (counts in bytes):
//   16 Street Names          index, value V (32-bit), length N, N bytes   entry: V (4 bytes), N, text
//   17 Phoneme Names         index, length N, N bytes                     entry: N, text
//   37 SignPost Description  index, flag F, lead L, X, Y, length N, text  entry: L when F is 0, X, Y, N,
//                                                                         text
// An entry is inserted and removed as a whole, with the length it has in the table; the follow-up shift
// moves the offsets that point behind it by the same length.
#pragma once

#include "grid/ovrdfile/OverrideRecord.h"

class TextOverrideRecord : public OverrideRecord {
public:
    static constexpr uint32_t kMaxText = 255;

    explicit TextOverrideRecord(const OverrideKind& kind);

    // Text kinds take their text through SetText.
    int SetData(const uint8_t*, uint32_t) override { return 0; }
    // kGridNotDone for a length outside 1..255.
    int SetText(const uint8_t* text, uint32_t length);

    // Bytes the entry takes in the byte table.
    virtual uint32_t EntryLength() const = 0;
    // Writes the entry's table bytes (EntryLength of them).
    virtual void WriteEntry(uint8_t* out) const = 0;

    int InsertRecord(GridBlob& blob, GridTable& table, uint32_t position) override;
    int ModifyRecord(GridBlob&, GridTable&, uint32_t) override { return 0; }
    int DeleteRecord(GridBlob& blob, GridTable& table, uint32_t position) override;
    int32_t TargetIndex(GridBlob& blob) const override;

protected:
    // Reads the index, then the fields before the length, then the length and the text.
    int ReadPayload(const uint8_t** cursor, uint32_t* remaining) override;
    virtual int ReadFields(const uint8_t** cursor, uint32_t* remaining) = 0;
    uint8_t* Data() override { return m_text; }
    const uint8_t* Data() const override { return m_text; }
    uint32_t TextLength() const { return DataLength(); }

private:
    uint8_t m_text[kMaxText] = {};
};

class StreetNameOverrideRecord final : public TextOverrideRecord {
public:
    using TextOverrideRecord::TextOverrideRecord;
    uint32_t Value() const { return m_value; }
    void SetValue(uint32_t value) { m_value = value; }

    uint32_t StoredSize() const override;
    uint32_t EntryLength() const override;
    void WriteEntry(uint8_t* out) const override;

private:
    void WritePayload(uint8_t* out) const override;
    int ReadFields(const uint8_t** cursor, uint32_t* remaining) override;

    uint32_t m_value = 0;
};

class PhonemeNameOverrideRecord final : public TextOverrideRecord {
public:
    using TextOverrideRecord::TextOverrideRecord;

    uint32_t StoredSize() const override;
    uint32_t EntryLength() const override;
    void WriteEntry(uint8_t* out) const override;

private:
    void WritePayload(uint8_t* out) const override;
    int ReadFields(const uint8_t**, uint32_t*) override { return 1; }
};

class SignPostTextOverrideRecord final : public TextOverrideRecord {
public:
    using TextOverrideRecord::TextOverrideRecord;
    uint8_t Flag() const { return m_flag; }
    uint8_t Lead() const { return m_lead; }
    uint8_t X() const { return m_x; }
    uint8_t Y() const { return m_y; }
    void SetFields(uint8_t flag, uint8_t lead, uint8_t x, uint8_t y);

    uint32_t StoredSize() const override;
    // The lead byte is written only when the flag is 0.
    uint32_t EntryLength() const override;
    void WriteEntry(uint8_t* out) const override;

private:
    void WritePayload(uint8_t* out) const override;
    int ReadFields(const uint8_t** cursor, uint32_t* remaining) override;

    uint8_t m_flag = 0;
    uint8_t m_lead = 0;
    uint8_t m_x = 0;
    uint8_t m_y = 0;
};
