// Sizes the program's caches by the memory of the device: the memory puts the device into one of five
// tiers, and the tier decides what share of the memory the caches may use together and how that share
// is split between them. The graphics engine tells the budget the screen size, since five screen-sized
// surfaces come out of the same memory; the cache owners read their budget in kilobytes.
//
// One object, owned by the utility module (Module::GetObjectC). Every call is safe from any thread.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"

class MemoryBudget {
public:
    // The caches in the order of the budget table.
    enum Cache : int32_t { EGridCache, EImageCache, EPolygonCache, EImagePreloadCache, ELinkCache };
    static constexpr int32_t kCacheCount = 5;
    static constexpr int32_t kTierCount = 5;
    static constexpr int32_t kDefaultBytesPerPixel = 2; // 16-bit display surfaces
    static constexpr int32_t kFullScale = 100;          // percent, until the display says otherwise

    // The device's memory in KB as a double, 0 when it cannot be had.
    using PhysicalMemorySource = double (*)();
    // Installs where the device memory comes from (the platform object); null restores the default,
    // the machine's physical memory.
    static void SetPhysicalMemorySource(PhysicalMemorySource source);

    // firstColumn set: configured size 1 and the first threshold column, budgets computed once.
    // Clear: configured size 2 and the second column, budgets recomputed at every read.
    explicit MemoryBudget(bool firstColumn = true);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // From the graphics engine when its display surface is created.
    void SetScreen(int32_t width, int32_t height, int32_t bytesPerPixel);
    // From the graphics engine when the display opens: how much the layout is stretched, in percent.
    void SetDisplayScale(int32_t horizontalPercent, int32_t verticalPercent);
    int32_t HorizontalDisplayScale();
    int32_t VerticalDisplayScale();
    // Forced device sizes in KB in place of the platform's figure; size1KB 0 asks the platform again.
    void SetConfiguredSizes(int32_t size1KB, int32_t size2KB);

    // The tier (0 to 4); stores the device memory in KB to memoryKB when it is not null.
    int32_t GetMemoryTier(int32_t* memoryKB);
    // Computes the five budgets.
    void GetCacheBudgetKB();
    // A cache's budget in KB, computed first when it has not been or when budgets follow every read.
    int32_t CacheBudgetKB(Cache cache);

    bool Computed();
    // The device memory found by the first tier lookup; 0 until then.
    int32_t MemorySizeKB();

private:
    int32_t TierLocked(int32_t* memoryKB);
    void ComputeLocked();

    CritSectionLock m_lock;
    const bool m_firstColumn;
    bool m_computed = false;
    int32_t m_memorySizeKB = 0;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    int32_t m_bytesPerPixel = kDefaultBytesPerPixel;
    int32_t m_horizontalScale = kFullScale;
    int32_t m_verticalScale = kFullScale;
    int32_t m_configuredSize1KB = 0;
    int32_t m_configuredSize2KB = 0;
    int32_t m_budgetKB[kCacheCount] = {};
};
