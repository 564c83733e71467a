// One content package, as installed on the device or as offered by the store's content list: a map
// data set, a place set, a voice, a language, a skin, ... Its version file names the product as the
// content type and the content name joined by "_".
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

class DataSetInfo;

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

// Appends one item per installed package: every folder the settings name that can hold one (the data
// folders, each data set's data, polygons and place sets below RootDir, the place sets of LRGeoDir,
// each voice and language below SpeechDir, the user place sets) whose version.dat names the product as
// exactly two "_"-parts and gives a data version. The version files are read again (reload) through
// info's cache; without info, the Config module's data set.
void CollectInstalledContent(OwnedPtrArray<ContentItem>& out, DataSetInfo* info = nullptr);
// Appends folder + name + separator for every subfolder of folder (which ends in a separator).
void AppendSubdirectories(const CWideString& folder, OwnedPtrArray<CWideString>& list);
// Appends the data, polygons and place-set folders of every data set below RootDir, each once.
void AppendDataSetDirectories(OwnedPtrArray<CWideString>& list);
// The first element with the same characters (case counts, null elements skipped); 2147483647 when
// there is none.
int32_t StringArray_IndexOf(const OwnedPtrArray<CWideString>& list, const CWideString& text);
