// Whether the installed map data changed since a file was written: the version line such files carry,
// and the recorded last-write time of the level-0 block index.
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"
#include "grid/GridDataFiles.h"
#include "grid/GridModule.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kTimeSection = "FileDateTime";
constexpr const char* kVersionKey = "Data Version:";
constexpr uint32_t kVersionKeyChars = 13;
constexpr uint32_t kLineChars = 63;
constexpr uint32_t kVersionBytes = 64;
constexpr uint32_t kTimeTextBytes = 32;
constexpr uint32_t kPathBytes = 300;
constexpr const char* kBlockIndexName = "00000000.cix";
constexpr uint8_t kBom[2] = {0xFF, 0xFE};

// One UTF-16LE line of at most kLineChars characters, without its line end; false at the end.
bool ReadWideLine(CFileStream* stream, char16_t* line) {
    uint32_t n = 0;
    bool any = false;
    uint8_t unit[2];
    while (File_Read(stream, unit, 2, 1) == 2) {
        any = true;
        const char16_t c = char16_t(unit[0] | (unit[1] << 8));
        if (c == u'\n') break;
        if (n < kLineChars) line[n++] = c;
    }
    while (n > 0 && line[n - 1] == u'\r')
        --n;
    line[n] = 0;
    return any;
}

bool StartsWithKey(const char16_t* line) {
    for (uint32_t i = 0; i < kVersionKeyChars; ++i)
        if (line[i] != char16_t(kVersionKey[i])) return false;
    return true;
}

// The version named by the file, or the empty text; the stream is left after the version line, or
// at its start when there is none.
void FoundVersion(CFileStream* stream, char* found) {
    found[0] = 0;
    uint8_t head[2] = {};
    if (File_Read(stream, head, 2, 1) == 2 && head[0] == kBom[0] && head[1] == kBom[1]) {
        char16_t line[kLineChars + 1];
        while (ReadWideLine(stream, line)) {
            if (!StartsWithKey(line)) continue;
            WideToNarrow(line + kVersionKeyChars, -1, found, int32_t(kVersionBytes));
            return;
        }
    }
    File_Seek(stream, 0, kSeekStart);
}

// The block index's time is decided once per run: the first check records the new time, so a second
// check would not see the change any more, and every file of the run must be judged alike.
constexpr int kRunUndecided = -1;
struct RunCheck {
    CritSectionLock lock;
    int changed = kRunUndecided;
};
RunCheck& TheRunCheck() {
    static RunCheck* check = new RunCheck;
    return *check;
}

int64_t FileTimeOf(int32_t high, int32_t low) {
    return int64_t((uint64_t(uint32_t(high)) << 32) | uint32_t(low));
}

} // namespace

bool FileDateTime_Changed(const char* path) {
    platform::fs::FileInfo info;
    const bool exists = path && platform::fs::GetFileInfo(path, &info) &&
                        (info.attributes & platform::fs::kAttrDirectory) == 0;
    char stored[kTimeTextBytes] = "";
    int32_t high = 0, low = 0;
    bool changed = false;
    if (path && Config_GetStringBuffer(kTimeSection, path, stored, sizeof stored, CfgTree::kFileCfg) &&
        std::sscanf(stored, "%d,%d", &high, &low) == 2) {
        if (!exists || info.lastWrite <= FileTimeOf(high, low)) return false;
        changed = true;
    }
    if (!exists) return changed;
    char text[kTimeTextBytes];
    std::snprintf(text, sizeof text, "%d,%d", int32_t(uint64_t(info.lastWrite) >> 32),
                  int32_t(uint32_t(uint64_t(info.lastWrite))));
    Config_SetUserString(kTimeSection, path, text);
    return changed;
}

bool GridData_HasChanged(CFileStream* stream, const char* gridDirectory) {
    CNarrowString expected = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion);
    char found[kVersionBytes] = "";
    if (stream) FoundVersion(stream, found);
    const char* want = expected.GetBuffer();
    const bool versionDiffers = std::strcmp(found, want ? want : "") != 0;
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s%s", gridDirectory ? gridDirectory : "", kBlockIndexName);
    // The time is checked even when the versions differ, so that it is recorded from the first check.
    const bool timeChanged = FileDateTime_Changed(path);
    return versionDiffers || timeChanged;
}

bool GridData_HasChanged(CFileStream* stream) {
    return GridData_HasChanged(stream, Grid_GetLRGridDir());
}

bool MapData_ChangedSinceFile(CFileStream* stream) {
    CNarrowString expected = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion);
    char found[kVersionBytes] = "";
    if (stream) FoundVersion(stream, found);
    const char* want = expected.GetBuffer();
    const bool versionDiffers = std::strcmp(found, want ? want : "") != 0;
    RunCheck& run = TheRunCheck();
    CLockGuard hold(run.lock);
    if (run.changed == kRunUndecided) {
        char folder[kPathBytes] = "";
        ConfigStore* store = GetConfigStore();
        if (store) store->GetDirectory("LRGridDir", folder, sizeof folder, true);
        char path[2 * kPathBytes]; // the folder and the index name
        std::snprintf(path, sizeof path, "%s%s", folder, kBlockIndexName);
        run.changed = folder[0] != 0 && FileDateTime_Changed(path) ? 1 : 0;
    }
    return versionDiffers || run.changed == 1;
}

void MapData_ForgetRunCheck() {
    RunCheck& run = TheRunCheck();
    CLockGuard hold(run.lock);
    run.changed = kRunUndecided;
}
