// Paths on their way to the device's file system, which names files in UTF-8. Wide paths convert
// strictly: a path with an unpaired surrogate becomes one the device refuses rather than a cut path
// that names another file. 8-bit paths are read as the program reads all 8-bit text (UTF-8 when
// valid, else the ANSI code page) before they reach the platform.
#pragma once

#include <string>

// The path every device operation refuses.
constexpr const char* kRefusedDevicePath = "\\..\\";

std::string DevicePath(const char16_t* path);
std::string DevicePathNarrow(const char* path);
std::u16string NarrowPathToWide(const char* path);
// A name the platform handed back.
std::u16string DeviceNameToWide(const std::string& name);
// UTF-8 of a text, cut before an unpaired surrogate.
std::string WideToUtf8Text(const char16_t* text);
