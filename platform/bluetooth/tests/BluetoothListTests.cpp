/*
 * Checks what the Bluetooth layer does without a device in range: reading lines of the device
 * list, laying out its two binary records, and refusing calls on an unconnected socket. The first
 * test runs a table of good and malformed lines through ParseDeviceLine. The second builds a
 * socket address, uses its bytes as the reference for the PIN record and for the conversion back,
 * then offers both records, one byte short, to a socket handle.
 */
#include "platform/bluetooth/Bluetooth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace bt = platform::bluetooth;

TEST(BluetoothList, LinesOfTheDeviceListAreReadFieldByField) {
    // Sixteen PIN characters are accepted; the row with seventeen is refused as a whole. The last
    // row gives its length, 30, because the text holds a zero byte: 17 for the address, a space, 6
    // for the tty, a space, then 5 bytes of name.
    struct Case {
        std::string line;
        bool ok;
        std::string tty, pin, name;
    } cases[] = {
        {"00:1A:7D:DA:71:13 /dev/rfcomm0 GPS Mouse", true, "/dev/rfcomm0", "", "GPS Mouse"},
        {"  00:1a:7d:da:71:13\t/dev/pts/3 pin=0000  Car Kit 2 \r", true, "/dev/pts/3", "0000", "Car Kit 2"},
        {"00:1A:7D:DA:71:13 /dev/rfcomm0 pin=0123456789abcdef GPS", true, "/dev/rfcomm0", "0123456789abcdef",
         "GPS"},
        {"00:1A:7D:DA:71:13 /dev/rfcomm0", true, "/dev/rfcomm0", "", ""},
        {"00:1A:7D:DA:71:13 /dev/rfcomm0 pin=0123456789abcdefX GPS", false, "", "", ""},
        {"00:1A:7D:DA:71 /dev/rfcomm0 GPS", false, "", "", ""},
        {"00:1A:7D:DA:71:1G /dev/rfcomm0 GPS", false, "", "", ""},
        {"00-1A-7D-DA-71-13 /dev/rfcomm0 GPS", false, "", "", ""},
        {"00:1A:7D:DA:71:13", false, "", "", ""},
        {"# 00:1A:7D:DA:71:13 /dev/rfcomm0 GPS", false, "", "", ""},
        {"", false, "", "", ""},
        {std::string("00:1A:7D:DA:71:13 /dev/x \0name", 30), true, "/dev/x", "", std::string("\0name", 5)},
    };
    for (const Case& c : cases) {
        // A fresh Device per row, so that fields left by an earlier line cannot satisfy the
        // checks.
        bt::Device d;
        ASSERT_EQ(bt::ParseDeviceLine(c.line, &d), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(d.tty, c.tty) << c.line;
        EXPECT_EQ(d.pin, c.pin) << c.line;
        EXPECT_EQ(d.name, c.name) << c.line;
        const uint8_t address[6] = {0x00, 0x1a, 0x7d, 0xda, 0x71, 0x13};
        if (c.tty != "/dev/x") EXPECT_EQ(std::memcmp(d.address, address, 6), 0) << c.line;
    }
}

// The socket address and PIN record as the stack lays them out: the 64-bit address little-endian, the
// serial-port profile's class 00001101-0000-1000-8000-00805F9B34FB with its first three fields
// little-endian.
TEST(BluetoothList, SocketAddressAndPinRecordAreLaidOutFieldByField) {
    const uint8_t written[6] = {0x00, 0x1a, 0x7d, 0xda, 0x71, 0x13};
    uint8_t address[bt::kSocketAddressBytes];
    bt::MakeSocketAddress(written, address);
    // Family at offset 0, address from 8 (last written byte 0x13 first), service class from 16,
    // port 0 from 32.
    const std::vector<uint8_t> expected = {32,   0,    0,    0,    0,    0,    0,    0,    0x13, 0x71,
                                           0xda, 0x7d, 0x1a, 0x00, 0,    0,    0x01, 0x11, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x10, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B,
                                           0x34, 0xFB, 0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(std::vector<uint8_t>(address, address + sizeof address), expected);
    uint8_t pin[bt::kPinRecordBytes];
    bt::MakePinRecord(written, "1234", 4, pin);
    EXPECT_EQ(pin[0], 4);
    EXPECT_EQ(std::memcmp(pin + 8, address + 8, 8), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pin + 16), 4), "1234");
    uint8_t back[6];
    bt::FromStackAddress(address + 8, back);
    EXPECT_EQ(std::memcmp(back, written, 6), 0);
    // Only the RFCOMM stream socket is made; an unconnected one neither waits nor receives.
    EXPECT_EQ(bt::Socket(31, bt::kSocketStream, bt::kProtocolRfcomm), -1);
    int s = bt::Socket(bt::kFamilyBluetooth, bt::kSocketStream, bt::kProtocolRfcomm);
    ASSERT_GE(s, 0);
    // The answer must be -1 here, since 0 would mean an ordinary time-out.
    EXPECT_EQ(bt::Select(s, 0), -1);
    char buffer[4];
    EXPECT_EQ(bt::Receive(s, buffer, sizeof buffer), -1);
    // The record itself is well formed; the length, one below kPinRecordBytes, is what gets it
    // refused.
    EXPECT_EQ(bt::SetOption(s, bt::kLevelRfcomm, bt::kOptionPin, pin, 31), -1);
    EXPECT_EQ(bt::Connect(s, address, bt::kSocketAddressBytes - 1), -1);
    EXPECT_EQ(bt::Close(s), 0);
    EXPECT_EQ(bt::Close(s), -1);
}

} // namespace
