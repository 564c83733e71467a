// The Bluetooth device the GPS input remembers in its device file: a name and a device address.
// Stored form, little-endian, 522 bytes:
//   0    4    length of what follows, always 518
//   4  512    name, 256 UTF-16 units, zero after the name
//   516  6    address bytes in memory order
#pragma once

#include <cstdint>

class CFileStream;

// The base of small records that read and write themselves on a stream.
class CRecordBase {
public:
    virtual ~CRecordBase() = default;
    virtual const uint8_t* GetAddress() const = 0;
    virtual void SetAddress(const uint8_t* address) = 0;
    virtual const char16_t* GetName() const = 0;
    virtual void SetName(const char16_t* name, uint32_t length) = 0;
    virtual int Reserved() { return 0; }
    virtual void Reset() {}
    virtual void Clear() {}
    virtual int Read(CFileStream* stream) = 0;
    virtual int Write(CFileStream* stream) = 0;
};

class BtDeviceRecord : public CRecordBase {
public:
    static constexpr uint32_t kNameUnits = 256;
    static constexpr uint32_t kAddressBytes = 6;
    static constexpr uint32_t kBodyBytes = kNameUnits * 2 + kAddressBytes; // 518
    static constexpr uint32_t kRecordBytes = 4 + kBodyBytes;               // 522

    BtDeviceRecord() { Clear(); }

    const uint8_t* GetAddress() const override { return m_address; }
    void SetAddress(const uint8_t* address) override;
    const char16_t* GetName() const override { return m_name; }
    // At most 255 units are kept.
    void SetName(const char16_t* name, uint32_t length) override;
    void Clear() override;
    // 1 when the length word is 518 and the whole body was read; the record changes only then.
    int Read(CFileStream* stream) override;
    // 1 when all 522 bytes were written.
    int Write(CFileStream* stream) override;

private:
    char16_t m_name[kNameUnits];
    uint8_t m_address[kAddressBytes];
};
