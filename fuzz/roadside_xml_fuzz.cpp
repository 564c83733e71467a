// The roadside-assistance club file comes with the map data. Any bytes as the file: the table the load
// builds holds no more clubs than the element bound lets through, each found again under its key, and
// the table empties whole. Region 0 is asked for, which every data region the region tables cannot
// name resolves to, so that the clubs of any data region are read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qorapp/qorroadside/RoadsideClubs.h"

// The XML library leaks the text and CDATA nodes it made when a document turns out malformed halfway
// (as the places' attribute target found); our own frees are what this target checks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:ixmlDocument_createTextNodeEx\nleak:ixmlDocument_createCDATASectionEx\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoadsideClubs table;
    table.SetOwns(true);
    table.SetUsePool(true);
    table.Reset();
    table.ReadClubs(reinterpret_cast<const char*>(data), size, 0);
    if (table.ItemCount() < 0 || uint32_t(table.ItemCount()) > RoadsideClubs::kMaxElements) std::abort();
    int32_t seen = 0;
    for (uint32_t b = 0; b < uint32_t(table.BucketCount()); ++b) {
        for (const RoadsideClubs::Node* n = table.Bucket(b); n != nullptr; n = n->next) {
            RoadsideClub club;
            if (table.BucketOf(n->key) != b || !table.Lookup(n->key, club) || club.countryCode != n->club.countryCode)
                std::abort();
            ++seen;
        }
    }
    if (seen != table.ItemCount()) std::abort();
    table.Destroy();
    if (table.ItemCount() != 0) std::abort();
    return 0;
}
