// Country, state and postal codes of a link.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct LinkJurisdictionRecord {
    static constexpr uint32_t kTableId = GridTableId::kLinkJurisdiction;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kCountryAt = 0;
    static constexpr uint32_t kJurisdictionAt = 1;
    static constexpr uint32_t kPostalCodeRow1At = 2;
    static constexpr uint32_t kPostalCodeRow2At = 3;

    uint8_t country;        // 0: country code (index of the country records)
    uint8_t jurisdiction;   // 1: jurisdiction code of the state
    uint8_t postalCodeRow1; // 2: Postal Code row of the first side
    uint8_t postalCodeRow2; // 3: Postal Code row of the second side; 0 none

    static LinkJurisdictionRecord Read(const uint8_t* p) {
        LinkJurisdictionRecord r;
        r.country = LoadU8(p + kCountryAt);
        r.jurisdiction = LoadU8(p + kJurisdictionAt);
        r.postalCodeRow1 = LoadU8(p + kPostalCodeRow1At);
        r.postalCodeRow2 = LoadU8(p + kPostalCodeRow2At);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU8(p + kCountryAt, country);
        StoreU8(p + kJurisdictionAt, jurisdiction);
        StoreU8(p + kPostalCodeRow1At, postalCodeRow1);
        StoreU8(p + kPostalCodeRow2At, postalCodeRow2);
    }
};
static_assert(sizeof(LinkJurisdictionRecord) == LinkJurisdictionRecord::kSize,
              "a record struct has the stored size");

using LinkJurisdictionView = GridTableViewOf<LinkJurisdictionRecord>;
