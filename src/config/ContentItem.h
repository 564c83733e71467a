// One content package, as installed on the device or as offered by the store's content list: a map
// data set, a place set, a voice, a language, a skin, ... Its version file names the product as the
// content type and the content name joined by "_".
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

struct ContentItem {
    ContentItem() = default;
    ContentItem(const CWideString& type, const CWideString& name, const CWideString& version)
        : contentType(type), contentName(name), versionNumber(version) {}

    int32_t reserved = 0;
    CWideString contentType;
    CWideString contentName;
    CWideString versionNumber;
    CWideString description;
    // Where the store offers a newer pack; empty until an update was found.
    CWideString downloadUrl;
    // 1 once an update was found.
    uint8_t updateFlag = 0;
};

// The name the content-update code uses for the same record.
using ContentItemRecord = ContentItem;
