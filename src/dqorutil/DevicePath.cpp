#include "dqorutil/DevicePath.h"

#include <cstring>
#include <vector>

#include "dqorutil/EncodingConversion.h"

namespace {

bool Convert(const char16_t* text, std::string* out) {
    int32_t bytes = WideToNarrowLength(text, -1);
    std::vector<char> buffer(size_t(bytes > 0 ? bytes : 1));
    int whole = WideToNarrow(text, -1, buffer.data(), int32_t(buffer.size()));
    out->assign(buffer.data());
    return whole != 0;
}

} // namespace

std::string DevicePath(const char16_t* path) {
    std::string out;
    if (path == nullptr || !Convert(path, &out)) return kRefusedDevicePath;
    return out;
}

std::string DevicePathNarrow(const char* path) {
    if (path == nullptr) return kRefusedDevicePath;
    return DevicePath(NarrowPathToWide(path).c_str());
}

std::u16string NarrowPathToWide(const char* path) {
    if (path == nullptr) return std::u16string();
    uint32_t units = NarrowToWideUnits(path, uint32_t(std::strlen(path)));
    std::vector<char16_t> buffer(units + 1);
    NarrowToWide(path, -1, buffer.data(), int32_t(buffer.size()));
    return std::u16string(buffer.data());
}

std::u16string DeviceNameToWide(const std::string& name) {
    return NarrowPathToWide(name.c_str());
}

std::string WideToUtf8Text(const char16_t* text) {
    std::string out;
    if (text) Convert(text, &out);
    return out;
}
