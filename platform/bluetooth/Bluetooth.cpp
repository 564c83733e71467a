#include "platform/bluetooth/Bluetooth.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "platform/serial/SerialPort.h"

namespace platform::bluetooth {

const uint8_t kSerialPortService[16] = {0x01, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
                                        0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

namespace {

// The host's RFCOMM device list (the kernel's Bluetooth socket interface).
constexpr int kHostFamilyBluetooth = 31;
constexpr int kHostProtocolRfcomm = 3;
constexpr unsigned long kGetDeviceList = _IOR('R', 211, int);
constexpr size_t kMaxHostDevices = 32;
// struct rfcomm_dev_list_req: uint16 count, then from offset 4 records of 24 bytes: int16 id,
// uint32 flags (at 4), uint16 state (at 8), source address (at 10), destination address (at 16, bytes
// reversed), channel (at 22).
constexpr size_t kListHeaderBytes = 4;
constexpr size_t kHostRecordBytes = 24;
constexpr size_t kHostDestination = 16;
constexpr const char* kRfcommTtyPrefix = "/dev/rfcomm";

// The line baud of the tty: a virtual link ignores it, a serial cable to the stand-in's peer expects it.
constexpr uint32_t kLinkBaud = 115200;
constexpr size_t kPendingBytes = 512;

void HostDevices(std::vector<Device>& out, size_t most) {
    int s = socket(kHostFamilyBluetooth, SOCK_RAW, kHostProtocolRfcomm);
    if (s < 0) return;
    std::vector<uint8_t> request(kListHeaderBytes + kMaxHostDevices * kHostRecordBytes, 0);
    uint16_t count = kMaxHostDevices;
    std::memcpy(request.data(), &count, sizeof count);
    if (ioctl(s, kGetDeviceList, request.data()) == 0) {
        std::memcpy(&count, request.data(), sizeof count);
        if (count > kMaxHostDevices) count = kMaxHostDevices;
        for (uint16_t i = 0; i < count && out.size() < most; ++i) {
            const uint8_t* record = request.data() + kListHeaderBytes + i * kHostRecordBytes;
            int16_t id;
            std::memcpy(&id, record, sizeof id);
            Device d;
            for (size_t b = 0; b < kAddressBytes; ++b)
                d.address[b] = record[kHostDestination + kAddressBytes - 1 - b];
            d.tty = kRfcommTtyPrefix + std::to_string(id);
            d.name = "rfcomm" + std::to_string(id);
            out.push_back(std::move(d));
        }
    }
    close(s);
}

void ListedDevices(std::vector<Device>& out, size_t most) {
    const char* file = std::getenv(kDevicesVariable);
    if (file == nullptr || *file == 0) return;
    std::ifstream in(file);
    std::string line;
    while (out.size() < most && std::getline(in, line)) {
        Device d;
        if (ParseDeviceLine(line, &d)) out.push_back(std::move(d));
    }
}

struct Socket {
    std::mutex lock; // guards pin, connected and the pending bytes
    std::string pin;
    bool connected = false;
    bool hungUp = false;
    platform::SerialPort port;
    uint8_t pending[kPendingBytes];
    int32_t pendingCount = 0;
};

std::mutex g_socketsLock;
std::map<int, std::shared_ptr<Socket>> g_sockets;
int g_nextSocket = 1;

std::shared_ptr<Socket> Find(int socket) {
    std::lock_guard<std::mutex> hold(g_socketsLock);
    auto it = g_sockets.find(socket);
    return it == g_sockets.end() ? nullptr : it->second;
}

} // namespace

bool ParseAddress(const char* text, uint8_t* out) {
    if (text == nullptr || std::strlen(text) != 17) return false;
    for (size_t i = 0; i < kAddressBytes; ++i) {
        const char* p = text + 3 * i;
        if (!std::isxdigit(static_cast<unsigned char>(p[0])) ||
            !std::isxdigit(static_cast<unsigned char>(p[1])))
            return false;
        if (i + 1 < kAddressBytes && p[2] != ':') return false;
        char digits[3] = {p[0], p[1], 0};
        out[i] = uint8_t(std::strtoul(digits, nullptr, 16));
    }
    return true;
}

bool ParseDeviceLine(const std::string& line, Device* out) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') return false;
    auto word = [&](std::string& into) {
        size_t end = line.find_first_of(" \t\r", at);
        if (end == std::string::npos) end = line.size();
        into = line.substr(at, end - at);
        at = line.find_first_not_of(" \t\r", end);
        if (at == std::string::npos) at = line.size();
        return !into.empty();
    };
    std::string address, tty;
    if (!word(address) || !ParseAddress(address.c_str(), out->address) || !word(tty)) return false;
    out->tty = tty;
    out->pin.clear();
    if (line.compare(at, 4, "pin=") == 0) {
        std::string pin;
        word(pin);
        out->pin = pin.substr(4);
        if (out->pin.size() > kMaxPinChars) return false;
    }
    size_t end = line.find_last_not_of(" \t\r");
    out->name =
        at < line.size() && end != std::string::npos && end >= at ? line.substr(at, end + 1 - at) : "";
    return true;
}

std::vector<Device> Inquiry(size_t most) {
    std::vector<Device> devices;
    ListedDevices(devices, most);
    HostDevices(devices, most);
    return devices;
}

bool FindDevice(const uint8_t* address, Device* out) {
    if (address == nullptr) return false;
    for (Device& d : Inquiry(SIZE_MAX)) {
        if (std::memcmp(d.address, address, kAddressBytes) == 0) {
            if (out) *out = std::move(d);
            return true;
        }
    }
    return false;
}

int32_t VirtualPortOf(const uint8_t* address) {
    if (address == nullptr) return 0;
    std::vector<Device> devices = Inquiry(SIZE_MAX);
    for (size_t i = 0; i < devices.size(); ++i)
        if (std::memcmp(devices[i].address, address, kAddressBytes) == 0)
            return kFirstVirtualPort + int32_t(i);
    return 0;
}

bool VirtualPortDevice(int32_t port, std::string* tty) {
    if (port < kFirstVirtualPort) return false;
    std::vector<Device> devices = Inquiry(SIZE_MAX);
    size_t index = size_t(port - kFirstVirtualPort);
    if (index >= devices.size()) return false;
    if (tty) *tty = devices[index].tty;
    return true;
}

bool IsBluetoothTty(const char* path) {
    if (path == nullptr || *path == 0) return false;
    if (std::strncmp(path, kRfcommTtyPrefix, std::strlen(kRfcommTtyPrefix)) == 0) return true;
    for (const Device& d : Inquiry(SIZE_MAX))
        if (d.tty == path) return true;
    return false;
}

void ToStackAddress(const uint8_t* address, uint8_t* stack) {
    for (size_t i = 0; i < kAddressBytes; ++i)
        stack[i] = address[kAddressBytes - 1 - i];
    stack[6] = stack[7] = 0;
}

void FromStackAddress(const uint8_t* stack, uint8_t* address) {
    for (size_t i = 0; i < kAddressBytes; ++i)
        address[i] = stack[kAddressBytes - 1 - i];
}

void MakeSocketAddress(const uint8_t* address, uint8_t* out) {
    std::memset(out, 0, kSocketAddressBytes);
    out[0] = uint8_t(kFamilyBluetooth);
    ToStackAddress(address, out + 8);
    std::memcpy(out + 16, kSerialPortService, sizeof kSerialPortService);
}

void MakePinRecord(const uint8_t* address, const char* pin, size_t length, uint8_t* out) {
    std::memset(out, 0, kPinRecordBytes);
    if (length > kMaxPinChars) length = kMaxPinChars;
    out[0] = uint8_t(length);
    ToStackAddress(address, out + 8);
    if (pin) std::memcpy(out + 16, pin, length);
}

int Socket(int family, int type, int protocol) {
    if (family != kFamilyBluetooth || type != kSocketStream || protocol != kProtocolRfcomm) return -1;
    auto s = std::make_shared<struct Socket>();
    std::lock_guard<std::mutex> hold(g_socketsLock);
    int handle = g_nextSocket++;
    g_sockets[handle] = std::move(s);
    return handle;
}

int SetOption(int socket, int level, int option, const void* value, int32_t length) {
    std::shared_ptr<struct Socket> s = Find(socket);
    if (!s || level != kLevelRfcomm || option != kOptionPin || value == nullptr || length != kPinRecordBytes)
        return -1;
    const uint8_t* record = static_cast<const uint8_t*>(value);
    uint32_t n = uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                 uint32_t(record[3]) << 24;
    if (n > kMaxPinChars) return -1;
    std::lock_guard<std::mutex> hold(s->lock);
    s->pin.assign(reinterpret_cast<const char*>(record + 16), n);
    return 0;
}

int Connect(int socket, const void* address, int32_t length) {
    std::shared_ptr<struct Socket> s = Find(socket);
    if (!s || address == nullptr || length != kSocketAddressBytes) return -1;
    const uint8_t* a = static_cast<const uint8_t*>(address);
    if ((a[0] | a[1] << 8) != kFamilyBluetooth || std::memcmp(a + 16, kSerialPortService, 16) != 0) return -1;
    uint8_t written[kAddressBytes];
    FromStackAddress(a + 8, written);
    Device device;
    if (!FindDevice(written, &device)) return -1;
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->connected || (!device.pin.empty() && device.pin != s->pin)) return -1;
    if (s->port.Open(device.tty.c_str(), kLinkBaud) != platform::SerialPort::kOpened) {
        s->port.Close();
        return -1;
    }
    s->connected = true;
    return 0;
}

int Select(int socket, uint32_t timeoutMs) {
    std::shared_ptr<struct Socket> s = Find(socket);
    if (!s) return -1;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        if (!s->connected) return -1;
        if (s->pendingCount > 0 || s->hungUp) return 1;
    }
    // The wait reads ahead into the socket's own buffer, so a later Receive finds the bytes there.
    uint8_t buffer[kPendingBytes];
    int32_t got = s->port.Read(buffer, sizeof buffer, timeoutMs);
    std::lock_guard<std::mutex> hold(s->lock);
    if (got < 0) {
        s->hungUp = true;
        return 1;
    }
    if (got == 0) return 0;
    std::memcpy(s->pending, buffer, size_t(got));
    s->pendingCount = got;
    return 1;
}

int32_t Receive(int socket, void* buffer, int32_t size) {
    std::shared_ptr<struct Socket> s = Find(socket);
    if (!s || buffer == nullptr || size < 0) return -1;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        if (!s->connected) return -1;
        if (s->pendingCount > 0) {
            int32_t n = size < s->pendingCount ? size : s->pendingCount;
            std::memcpy(buffer, s->pending, size_t(n));
            std::memmove(s->pending, s->pending + n, size_t(s->pendingCount - n));
            s->pendingCount -= n;
            return n;
        }
        if (s->hungUp) return 0;
    }
    int32_t got = s->port.Read(buffer, size, 0);
    if (got < 0) {
        std::lock_guard<std::mutex> hold(s->lock);
        s->hungUp = true;
        return 0;
    }
    return got;
}

int32_t Send(int socket, const void* data, int32_t size) {
    std::shared_ptr<struct Socket> s = Find(socket);
    if (!s || !s->port.IsOpen()) return -1;
    return s->port.Write(data, size);
}

int Close(int socket) {
    std::shared_ptr<struct Socket> s;
    {
        std::lock_guard<std::mutex> hold(g_socketsLock);
        auto it = g_sockets.find(socket);
        if (it == g_sockets.end()) return -1;
        s = std::move(it->second);
        g_sockets.erase(it);
    }
    std::lock_guard<std::mutex> hold(s->lock);
    s->port.Close();
    s->connected = false;
    return 0;
}

} // namespace platform::bluetooth
