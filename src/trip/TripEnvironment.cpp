#include "trip/TripEnvironment.h"

#include <atomic>

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/DQorUtil.h"

namespace {

// The locale item of the country's telephone code.
constexpr uint32_t kLocaleCountryCode = 5;
constexpr uint32_t kSystemDefaultLocale = 0x0800;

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
    if (platform == nullptr ||
        platform->GetLocaleInfo(kSystemDefaultLocale, kLocaleCountryCode, buffer, size) < 1)
        buffer[0] = 0;
}

const TripEnvironment kProgramEnvironment = {ProgramDataVersion, ProgramFirstRun, ProgramCountryCode};

std::atomic<const TripEnvironment*> g_environment{nullptr};

} // namespace

void Trip_SetEnvironment(const TripEnvironment* environment) {
    g_environment.store(environment, std::memory_order_release);
}

const TripEnvironment& Trip_GetEnvironment() {
    const TripEnvironment* environment = g_environment.load(std::memory_order_acquire);
    return environment ? *environment : kProgramEnvironment;
}
