// Reads arbitrary bytes as the remembered Bluetooth device "btaddress.dat" into a record of either
// kind: a file loads only when it holds the record's size word and at least a whole body, a refused
// file leaves the record as it was, and a name read is always terminated within its field. The same
// bytes go through the Bluetooth device list's line reader, whose fields must stay within the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dqorutil/ProgramDirectory.h"
#include "gpsdata/BluetoothDevice.h"
#include "gpsdata/GPSData.h"
#include "platform/bluetooth/Bluetooth.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kDeviceFolder = "\\bt\\";

std::string& HostFile() {
    static std::string file = []() {
        std::string t = (std::filesystem::temp_directory_path() / "bt-fuzz-XXXXXX").string();
        const std::filesystem::path folder(mkdtemp(t.data()));
        platform::fs::SetDeviceRoot(folder.string());
        const std::filesystem::path program = folder.string() + "-program";
        SetProgramFileName((program / "absent" / "bt-fuzz").c_str());
        GPSData::Instance().AddRef();
        std::filesystem::create_directories(folder / "bt");
        return (folder / "bt" / kBluetoothDeviceFile).string();
    }();
    return file;
}

uint32_t SizeWord(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

void Check(BluetoothDevice& record, uint32_t bodyBytes, const uint8_t* data, size_t size) {
    record.Clear();
    record.SetName(u"before", 6);
    const bool expected = size >= 4 + size_t(bodyBytes) && SizeWord(data, size) == bodyBytes;
    const int loaded = LoadBluetoothDevice(record, kDeviceFolder);
    if (loaded != (expected ? 1 : 0)) std::abort();
    const char16_t* name = record.GetName();
    size_t n = 0;
    while (n < 256 && name[n])
        ++n;
    if (n == 256) std::abort();
    if (!loaded && std::u16string(name) != u"before") std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(HostFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    SocketBluetoothDevice socketKind;
    Check(socketKind, SocketBluetoothDevice::kBodyBytes, data, size);
    BtDeviceRecord widcommKind;
    Check(widcommKind, BtDeviceRecord::kBodyBytes, data, size);

    std::string line(reinterpret_cast<const char*>(data), size);
    platform::bluetooth::Device device;
    if (platform::bluetooth::ParseDeviceLine(line, &device)) {
        if (device.tty.empty() || device.pin.size() > platform::bluetooth::kMaxPinChars) std::abort();
        if (device.tty.size() + device.name.size() > line.size()) std::abort();
    }
    return 0;
}
