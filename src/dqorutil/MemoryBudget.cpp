#include "dqorutil/MemoryBudget.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

constexpr double kKBPerMB = 1024.0;
constexpr int32_t kKBPerMBInt = 1024;
// Tier thresholds in MB; each column ends at its first entry of 0 or less.
constexpr int32_t kThresholdsMB[2][5] = {{23, 35, 100, 300, 0}, {13, 25, 64, 200, 0}};
// Percentage of the device memory all caches together may use, by tier.
constexpr int32_t kCacheSharePercent[MemoryBudget::kTierCount] = {85, 75, 60, 30, 20};
// Surfaces of screen size reserved out of the cache memory.
constexpr int64_t kReservedScreens = 5;
constexpr int32_t kBytesPerKBShift = 10;
// Kept for the rest of the program, in KB.
constexpr int32_t kProgramReserveKB = 11264;
constexpr float kPercent = 0.01f;

struct CacheRow {
    int32_t percentByTier[MemoryBudget::kTierCount];
    int32_t capMB;
};

// In the order of MemoryBudget::Cache.
constexpr CacheRow kBudgetTable[MemoryBudget::kCacheCount] = {
    {{38, 40, 65, 70, 70}, 70}, // EGridCache
    {{35, 30, 15, 10, 8}, 10},  // EImageCache
    {{5, 5, 5, 4, 2}, 5},       // EPolygonCache
    {{10, 5, 5, 5, 5}, 5},      // EImagePreloadCache
    {{12, 20, 10, 11, 15}, 20}, // ELinkCache
};

// Until the platform object reports the memory status, the machine's physical memory.
double MachineMemoryKB() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0) return 0;
    return double(pages) * double(pageBytes) / 1024.0;
}

std::atomic<MemoryBudget::PhysicalMemorySource> g_memorySource{nullptr};

double DeviceMemoryKB() {
    MemoryBudget::PhysicalMemorySource source = g_memorySource.load();
    double kb = source ? source() : MachineMemoryKB();
    return kb > 0 ? kb : 0;
}

int32_t Percentage(int32_t percent, int32_t ofKB) {
    return static_cast<int32_t>(float(percent) * kPercent * float(ofKB));
}

} // namespace

void MemoryBudget::SetPhysicalMemorySource(PhysicalMemorySource source) {
    g_memorySource.store(source);
}

MemoryBudget::MemoryBudget(bool firstColumn) : m_firstColumn(firstColumn) {}

void MemoryBudget::SetDisplayScale(int32_t horizontalPercent, int32_t verticalPercent) {
    CLockGuard hold(m_lock);
    m_horizontalScale = horizontalPercent;
    m_verticalScale = verticalPercent;
}

int32_t MemoryBudget::HorizontalDisplayScale() {
    CLockGuard hold(m_lock);
    return m_horizontalScale;
}

int32_t MemoryBudget::VerticalDisplayScale() {
    CLockGuard hold(m_lock);
    return m_verticalScale;
}

// A budget computed before the screen or the forced sizes were known would be wrong: compute again.
void MemoryBudget::SetScreen(int32_t width, int32_t height, int32_t bytesPerPixel) {
    CLockGuard guard(m_lock);
    m_screenWidth = width;
    m_screenHeight = height;
    m_bytesPerPixel = bytesPerPixel;
    m_computed = false;
}

void MemoryBudget::SetConfiguredSizes(int32_t size1KB, int32_t size2KB) {
    CLockGuard guard(m_lock);
    m_configuredSize1KB = size1KB;
    m_configuredSize2KB = size2KB;
    m_computed = false;
}

int32_t MemoryBudget::GetMemoryTier(int32_t* memoryKB) {
    CLockGuard guard(m_lock);
    return TierLocked(memoryKB);
}

int32_t MemoryBudget::TierLocked(int32_t* memoryKB) {
    double kb = m_configuredSize1KB != 0 ? (m_firstColumn ? m_configuredSize1KB : m_configuredSize2KB)
                                         : DeviceMemoryKB();
    const double mb = kb * (1.0 / kKBPerMB);
    const int32_t* thresholds = kThresholdsMB[m_firstColumn ? 0 : 1];
    int32_t tier = 0;
    for (int i = 0; i < kTierCount && thresholds[i] > 0 && mb >= thresholds[i]; ++i)
        ++tier;

    const int32_t whole = kb >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(kb);
    if (memoryKB) *memoryKB = whole;
    if (m_memorySizeKB == 0) m_memorySizeKB = whole;
    return tier;
}

void MemoryBudget::GetCacheBudgetKB() {
    CLockGuard guard(m_lock);
    ComputeLocked();
}

void MemoryBudget::ComputeLocked() {
    int32_t memoryKB = 0;
    const int32_t tier = TierLocked(&memoryKB);
    const int32_t cacheKB = Percentage(kCacheSharePercent[tier], memoryKB);
    const int64_t screensKB =
        (int64_t(m_screenWidth) * m_screenHeight * m_bytesPerPixel * kReservedScreens) >> kBytesPerKBShift;
    const int64_t availableKB = int64_t(cacheKB) - screensKB - kProgramReserveKB;
    m_computed = true;
    if (availableKB <= 0) return;

    for (int c = 0; c < kCacheCount; ++c) {
        int32_t budget = Percentage(kBudgetTable[c].percentByTier[tier], static_cast<int32_t>(availableKB));
        const int32_t capKB = kBudgetTable[c].capMB * kKBPerMBInt;
        if (budget < 0) budget = 0;
        if (budget > capKB) budget = capKB;
        m_budgetKB[c] = budget;
    }
}

int32_t MemoryBudget::CacheBudgetKB(Cache cache) {
    if (cache < 0 || cache >= kCacheCount) return 0;
    CLockGuard guard(m_lock);
    if (!m_computed || !m_firstColumn) ComputeLocked();
    return m_budgetKB[cache];
}

bool MemoryBudget::Computed() {
    CLockGuard guard(m_lock);
    return m_computed;
}

int32_t MemoryBudget::MemorySizeKB() {
    CLockGuard guard(m_lock);
    return m_memorySizeKB;
}
