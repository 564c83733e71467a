// The handheld's Bluetooth stack on a Linux host, as far as the GPS input needs it: an inquiry that
// lists the devices in range, and RFCOMM stream sockets to a device's serial-port service.
//
// The devices in range are those of the list file named by TROVELA_BLUETOOTH_DEVICES, one a line:
//   <address> <tty> [pin=<pin>] <name>
// (address "00:11:22:33:44:55", the tty that carries the device's serial link, an optional PIN the
// device asks for, then the rest of the line as its name; "#" begins a comment line), followed by the
// RFCOMM devices bound on this host with `rfcomm bind` (their ttys /dev/rfcomm<n>). A socket connects
// by opening the device's tty raw; select, receive, send and close map onto the tty.
//
// Addresses: the six bytes in the order they are written. The socket address carries the stack's
// 64-bit address, little-endian: its first byte is the last written one.
//
// Threads: every call may come from any thread; one thread at a time receives on a socket, while
// others may send on it. A socket is closed only once nobody waits on it.
// Failure: plain results (-1, 0, false); nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::bluetooth {

constexpr const char* kDevicesVariable = "TROVELA_BLUETOOTH_DEVICES";
constexpr size_t kAddressBytes = 6;
constexpr size_t kStackAddressBytes = 8;
constexpr size_t kMaxPinChars = 16;

// The socket interface's numbers.
constexpr int kFamilyBluetooth = 32;
constexpr int kSocketStream = 1;
constexpr int kProtocolRfcomm = 3;
constexpr int kLevelRfcomm = 3;
constexpr int kOptionPin = 3;
constexpr int32_t kSocketAddressBytes = 40;
constexpr int32_t kPinRecordBytes = 32;
// The serial-port profile's service class, 00001101-0000-1000-8000-00805F9B34FB, in its wire form
// (first three fields little-endian).
extern const uint8_t kSerialPortService[16];

// The first port number of the virtual serial ports the stack gives its devices; device i of the
// inquiry is port kFirstVirtualPort + i.
constexpr int32_t kFirstVirtualPort = 64;

struct Device {
    uint8_t address[kAddressBytes] = {};
    std::string tty;
    std::string pin;
    std::string name; // UTF-8
};

// "00:11:22:33:44:55" into six bytes; false for anything else.
bool ParseAddress(const char* text, uint8_t* out);
// One line of the list file; false for a comment, a blank or a malformed line.
bool ParseDeviceLine(const std::string& line, Device* out);

// The devices in range, at most `most` of them, list file first.
std::vector<Device> Inquiry(size_t most);
// The device of an address in range; false when none is.
bool FindDevice(const uint8_t* address, Device* out);
// The stack's virtual serial port of a device in range (0 when it is not), and the tty behind a port.
int32_t VirtualPortOf(const uint8_t* address);
bool VirtualPortDevice(int32_t port, std::string* tty);
// Whether a host device path is the tty of a Bluetooth device (a listed one or an RFCOMM tty).
bool IsBluetoothTty(const char* path);

// The 64-bit stack address of six written address bytes, as 8 little-endian bytes, and back.
void ToStackAddress(const uint8_t* address, uint8_t* stack);
void FromStackAddress(const uint8_t* stack, uint8_t* address);

// The socket address: {uint16 family; 6 bytes padding; 8-byte stack address; 16-byte service class;
// uint32 port; 4 bytes padding}, little-endian.
void MakeSocketAddress(const uint8_t* address, uint8_t* out /* kSocketAddressBytes */);
// The PIN record: {int32 PIN length; 4 bytes padding; 8-byte stack address; 16 PIN characters}.
void MakePinRecord(const uint8_t* address, const char* pin, size_t length,
                   uint8_t* out /* kPinRecordBytes */);

// Sockets. Socket answers a handle >= 0 or -1 (only family 32, stream, protocol 3 are made).
int Socket(int family, int type, int protocol);
// 0 on success, -1 on failure.
int SetOption(int socket, int level, int option, const void* value, int32_t length);
// Connects to the device of the socket address: its PIN, when it has one, must be the one set.
int Connect(int socket, const void* address, int32_t length);
// 1 when bytes (or the peer's hang-up) wait, 0 after timeoutMs, -1 for a socket not connected.
int Select(int socket, uint32_t timeoutMs);
// The bytes received, 0 when the peer closed the link, -1 on failure.
int32_t Receive(int socket, void* buffer, int32_t size);
int32_t Send(int socket, const void* data, int32_t size);
int Close(int socket);

} // namespace platform::bluetooth
