#include "dqorutil/BtDeviceRecord.h"

#include <cstring>

#include "dqorutil/FileFunctions.h"

void BtDeviceRecord::SetAddress(const uint8_t* address) {
    if (address) std::memcpy(m_address, address, kAddressBytes);
}

void BtDeviceRecord::SetName(const char16_t* name, uint32_t length) {
    uint32_t n = 0;
    if (name) {
        while (n < length && n < kNameUnits - 1 && name[n])
            ++n;
        std::memcpy(m_name, name, n * sizeof(char16_t));
    }
    m_name[n] = 0;
}

void BtDeviceRecord::Clear() {
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_address, 0, sizeof m_address);
}

// The body is taken from a copy, so a file cut short leaves the record as it was; the name is
// terminated within its field whatever the file held.
int BtDeviceRecord::Read(CFileStream* stream) {
    uint8_t word[4];
    if (File_Read(stream, word, 4, 1) != 4) return 0;
    uint32_t length =
        uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    if (length != kBodyBytes) return 0;
    uint8_t body[kBodyBytes];
    if (File_Read(stream, body, kBodyBytes, 1) != kBodyBytes) return 0;
    for (uint32_t i = 0; i < kNameUnits; ++i)
        m_name[i] = char16_t(body[2 * i] | body[2 * i + 1] << 8);
    m_name[kNameUnits - 1] = 0;
    std::memcpy(m_address, body + kNameUnits * 2, kAddressBytes);
    return 1;
}

int BtDeviceRecord::Write(CFileStream* stream) {
    uint8_t out[kRecordBytes];
    out[0] = uint8_t(kBodyBytes);
    out[1] = uint8_t(kBodyBytes >> 8);
    out[2] = out[3] = 0;
    for (uint32_t i = 0; i < kNameUnits; ++i) {
        out[4 + 2 * i] = uint8_t(m_name[i]);
        out[5 + 2 * i] = uint8_t(m_name[i] >> 8);
    }
    std::memcpy(out + 4 + kNameUnits * 2, m_address, kAddressBytes);
    return File_Write(stream, out, kRecordBytes) == kRecordBytes ? 1 : 0;
}
