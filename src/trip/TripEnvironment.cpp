/*
 * Answers four questions about the installed program for the trip code through a table of function
 * pointers. Trip_GetEnvironment hands out the table last installed, or the program's own one while
 * the shared atomic pointer is null. The program's functions ask the data set, the config store
 * and the platform anew at each call, and give empty text when the country code or the grid stamp
 * cannot be had.
 */
#include "trip/TripEnvironment.h"

#include <atomic>
#include <cstdio>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"

namespace {

// The locale item of the country's telephone code.
constexpr uint32_t kLocaleCountryCode = 5;
constexpr uint32_t kSystemDefaultLocale = 0x0800;
constexpr const char* kGridDirectoryKey = "LRGridDir";
constexpr const char* kGridIndexFile = "00000000.cix";
constexpr size_t kPathBytes = 1024;
constexpr size_t kStampBytes = 32;

CWideString ProgramDataVersion() {
    CWideString text(DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion));
    return text;
}

bool ProgramFirstRun() {
    return Config_IsOutOfBoxFirstRun();
}

void ProgramCountryCode(char16_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = 0;
    CDevicePlatform* platform = GetPlatform();
    // A failed locale call may have written part of an answer, so the buffer is emptied again
    // after it.
    if (platform == nullptr ||
        platform->GetLocaleInfo(kSystemDefaultLocale, kLocaleCountryCode, buffer, size) < 1)
        buffer[0] = 0;
}

CWideString ProgramDataStamp() {
    CWideString stamp;
    ConfigStore* store = GetConfigStore();
    char folder[kPathBytes];
    if (store == nullptr || !store->GetDirectory(kGridDirectoryKey, folder, sizeof folder, true))
        return stamp;
    char path[kPathBytes];
    // The two parts are joined without a separator, so the folder has to end in one. A cut path
    // gives an empty stamp.
    if (std::snprintf(path, sizeof path, "%s%s", folder, kGridIndexFile) >= int(sizeof path)) return stamp;
    platform::fs::FileInfo info;
    if (!platform::fs::GetFileInfo(path, &info) || (info.attributes & platform::fs::kAttrDirectory))
        return stamp;
    const uint64_t time = static_cast<uint64_t>(info.lastWrite);
    char text[kStampBytes];
    // Both halves print as signed: the time 0x0000000180000000 gives "1,-2147483648". Trip files
    // store this text and compare it exactly, so another format would make every saved trip look
    // outdated.
    std::snprintf(text, sizeof text, "%d,%d", static_cast<int32_t>(time >> 32),
                  static_cast<int32_t>(time & 0xFFFFFFFFu));
    stamp.AssignNarrow(text);
    return stamp;
}

const TripEnvironment kProgramEnvironment = {ProgramDataVersion, ProgramFirstRun, ProgramCountryCode,
                                             ProgramDataStamp};

std::atomic<const TripEnvironment*> g_environment{nullptr};

} // namespace

void Trip_SetEnvironment(const TripEnvironment* environment) {
    // Pairs with the acquire load in Trip_GetEnvironment, so a reader that sees the pointer also
    // sees the filled table.
    g_environment.store(environment, std::memory_order_release);
}

const TripEnvironment& Trip_GetEnvironment() {
    const TripEnvironment* environment = g_environment.load(std::memory_order_acquire);
    return environment ? *environment : kProgramEnvironment;
}
