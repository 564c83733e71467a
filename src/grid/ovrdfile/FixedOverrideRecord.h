// Override records of the fixed-length kinds: the data is one table record image. Three forms differ
// in how the index names the record (a key, a link number or a row) and whether the payload repeats
// the index; the table change is the same for all.
#pragma once

#include "grid/ovrdfile/OverrideRecord.h"

class FixedOverrideRecord : public OverrideRecord {
public:
    // The longest record of an overridden table (Restriction Time, Long Link Address, Link TravelTime).
    static constexpr uint32_t kMaxData = 20;

    explicit FixedOverrideRecord(const OverrideKind& kind);

    uint32_t StoredSize() const override;
    int SetData(const uint8_t* bytes, uint32_t length) override;
    int InsertRecord(GridBlob& blob, GridTable& table, uint32_t position) override;
    int ModifyRecord(GridBlob& blob, GridTable& table, uint32_t position) override;
    int DeleteRecord(GridBlob& blob, GridTable& table, uint32_t position) override;

protected:
    bool RepeatsIndex() const;
    void WritePayload(uint8_t* out) const override;
    int ReadPayload(const uint8_t** cursor, uint32_t* remaining) override;
    uint8_t* Data() override { return m_data; }
    const uint8_t* Data() const override { return m_data; }

private:
    uint8_t m_data[kMaxData] = {};
};

// The index is a key: the first 16-bit field of the table's records, looked up through the key map.
class KeyedOverrideRecord final : public FixedOverrideRecord {
public:
    using FixedOverrideRecord::FixedOverrideRecord;
    int32_t TargetIndex(GridBlob& blob) const override;
};

// The index is a link number: valid up to the number of Link Base records (one past the last adds).
class LinkOverrideRecord final : public FixedOverrideRecord {
public:
    using FixedOverrideRecord::FixedOverrideRecord;
    int32_t TargetIndex(GridBlob& blob) const override;
};

// The index is the row; kinds that are never applied have no target.
class IndexedOverrideRecord final : public FixedOverrideRecord {
public:
    using FixedOverrideRecord::FixedOverrideRecord;
    int32_t TargetIndex(GridBlob& blob) const override;
};
