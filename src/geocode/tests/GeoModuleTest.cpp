/*
 * Checks the geocoder module's context list, its vendor flags and its city name copying through
 * the global Geo_ calls and a list of its own. The module's context list is shared by the whole
 * process, so the test that uses it deletes the context it created and hands its pool entry back.
 */
#include "geocode/GeoModule.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dqorutil/CBlockPool.h"
#include "geocode/GeoContextList.h"

namespace {

TEST(GeoContextList, FreedIndexesComeBackOnlyOnceTheStorageIsFull) {
    GeoContextList list;
    EXPECT_EQ(list.Create(), 0);
    EXPECT_EQ(list.Create(), 1);
    EXPECT_EQ(list.Create(), 2);
    EXPECT_EQ(list.Delete(1), 1);
    EXPECT_EQ(list.Delete(1), 0) << "the slot is already empty";
    EXPECT_EQ(list.Get(1), nullptr);
    // Index 1 is free here, yet three slots are used out of four, so 3 comes next; only then is 1
    // reused, and 4 follows by growth.
    EXPECT_EQ(list.Create(), 3) << "the storage of four still has room";
    EXPECT_EQ(list.Create(), 1) << "full: the emptied slot";
    EXPECT_EQ(list.Create(), 4) << "no empty slot: the storage grows";
    EXPECT_NE(list.Get(4), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(99), nullptr);
    EXPECT_EQ(list.Delete(-1), 0);
    EXPECT_EQ(list.Delete(99), 0);
}

TEST(GeoModule, ContextsOfTheModuleByIndex) {
    EXPECT_EQ(Geo_GetContext(-1), nullptr);
    GeoContextList* list = Geo_GetContextList();
    ASSERT_NE(list, nullptr);
    const int32_t index = list->Create();
    EXPECT_EQ(Geo_GetContext(index), list->Get(index));
    EXPECT_EQ(list->Delete(index), 1);
    EXPECT_EQ(Geo_GetContext(index), nullptr);
    EXPECT_EQ(Geo_GetSearchMargin(), 8999);
    EXPECT_EQ(Geo_GetNameOptionA(), 0);
    EXPECT_EQ(Geo_GetNameOptionB(), 1);
    void* entry = Geo_AllocTypeAheadEntry();
    EXPECT_NE(entry, nullptr);
    GeoModule::Instance().EntryPool()->Free(entry);
}

TEST(GeoModule, SanitizeFlagsByVendorBit) {
    // 12 is binary 1100, so vendors 2 and 3 are flagged and 0 is not. Vendors outside 0 to 31 give
    // 0 even with every bit set.
    struct {
        int32_t mask;
        int32_t vendor;
        uint8_t flag;
    } cases[] = {
        {12, 2, 1}, {12, 3, 1}, {12, 0, 0}, {0, 2, 0}, {13, 0, 1}, {-1, 31, 1}, {-1, 32, 0}, {-1, -1, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(Geo_SanitizeBit(c.mask, c.vendor), c.flag) << c.mask << " " << c.vendor;
}

TEST(GeoModule, CityNamesCopiedWithoutSanitizingKeepNoTerminator) {
    ASSERT_EQ(Geo_SanitizeCities(), 0) << "no data set: vendor 0, built-in mask 12";
    char out[8];
    std::memset(out, 'x', sizeof out);
    // Room for 4 of the 5 characters: "Vadu" is written and the fifth byte keeps its 'x' fill.
    EXPECT_EQ(Geo_CopyCityName(out, 4, "Vaduz", 5), 4);
    EXPECT_EQ(std::string(out, 5), "Vadux");
    EXPECT_EQ(Geo_CopyCityName(out, 8, "Vaduz", 5), 5);
}

} // namespace
