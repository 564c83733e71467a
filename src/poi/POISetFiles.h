// The description files of a POI set folder.
//
// "poi.set", 281 bytes: u32 format version 5 (any other: the file is ignored whole); u32 kind (4 main
// set, 5 landmarks); s32 type; u8 auxiliary flag; u8 editable; u8 ovd enabled; u32 stored value (at
// offset 15, not aligned); u16 key category; 260 bytes of display name, UTF-8, NUL-padded, at most 259
// bytes of text.
//
// "version.dat": UTF-8 lines "key value", of which a set reads and writes "Product Name:", "Data
// Version:", "Data Format:" and "Grid Data:"; other lines stay as they are.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

constexpr uint32_t kPOISetFileBytes = 281;
constexpr uint32_t kPOISetFileVersion = 5;
constexpr uint32_t kPOISetDisplayNameBytes = 259;
constexpr const char* kPOISetFileName = "poi.set";
constexpr const char* kPOIVersionFileName = "version.dat";

// The key's line ("key value\n") replaces the text from the key's first occurrence to the line feed
// after it, or goes in front when the key is not there.
void POISetInfo_ReplaceLine(CWideString& text, const char16_t* key, const CWideString& value);
