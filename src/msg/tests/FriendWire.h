// Friend-service messages as a server writes them, for the tests of the decoders and of the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"

namespace friendwire {

struct Row {
    int32_t id = 0;
    int32_t relation = 0;
    int32_t presence = 0;
    int32_t latitude = 0;
    int32_t longitude = 0;
    int32_t expiryDate = -1;
    int32_t expiryTime = -1;
    std::string name;
    std::string alias;
};

inline void PutValue(std::vector<uint8_t>& out, int32_t value) {
    const size_t at = out.size();
    out.resize(at + 4);
    msgwire::PutI32(out.data() + at, value);
}

// A counted text: the byte count with its zero, then the bytes and the zero; the count 0 alone when empty.
inline void PutText(std::vector<uint8_t>& out, const std::string& text) {
    const size_t at = out.size();
    const uint16_t count = text.empty() ? 0 : uint16_t(text.size() + 1);
    out.resize(at + 2);
    msgwire::PutU16(out.data() + at, count);
    if (count) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
}

inline std::vector<uint8_t> Header(uint32_t id) {
    std::vector<uint8_t> out(kMsgHeaderBytes);
    MsgHeader(id).Write(out.data());
    return out;
}

inline void PutRow(std::vector<uint8_t>& out, const Row& row) {
    for (int32_t v :
         {row.id, row.relation, row.presence, row.latitude, row.longitude, row.expiryDate, row.expiryTime})
        PutValue(out, v);
    PutText(out, row.name);
    PutText(out, row.alias);
}

inline std::vector<uint8_t> List(const std::vector<Row>& rows, uint32_t id = 0xF1000F02) {
    std::vector<uint8_t> out = Header(id);
    for (const Row& row : rows)
        PutRow(out, row);
    return out;
}

// A message of fixed-size records of 32-bit values.
inline std::vector<uint8_t> Records(uint32_t id, const std::vector<std::vector<int32_t>>& records) {
    std::vector<uint8_t> out = Header(id);
    for (const std::vector<int32_t>& record : records)
        for (int32_t v : record)
            PutValue(out, v);
    return out;
}

} // namespace friendwire
