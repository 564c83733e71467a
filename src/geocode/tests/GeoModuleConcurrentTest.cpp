// Two threads that ask for the street-word tables first at once get the one table the module built.
#include <gtest/gtest.h>

#include <thread>

#include "geocode/GeoModule.h"

namespace {

TEST(GeoModuleConcurrent, TheStreetWordTablesAreBuiltOnce) {
    SynonymTables* seen[2] = {};
    std::thread a([&] { seen[0] = Geo_GetSynonymTables(); });
    std::thread b([&] { seen[1] = Geo_GetSynonymTables(); });
    a.join();
    b.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(Geo_GetSynonymTables(), seen[0]);
}

} // namespace
