// One geocoding search, known to callers only by its index in the registry (GeoContextList.h). This
// holds what the phonetic keys of the search use so far: the keys of the name being looked up.
//
// A context has no lock: each caller creates its own, uses it on its own thread and deletes it.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class GeoContext {
public:
    static constexpr uint32_t kSoundexBytes = 5;

    GeoContext() = default;
    GeoContext(const GeoContext&) = delete;
    GeoContext& operator=(const GeoContext&) = delete;

    // The keys of the name being looked up (PhoneticKeys.h): SoundexKey and ConsonantSkeleton of it.
    void SetLookupKeys(const CWideString& name);
    // 1 to 7: how alike the name sounds and looks to the name of the keys (1 alike, 7 another first
    // letter).
    int32_t FuzzyDistance(const CWideString& name) const;

    char soundexKey[kSoundexBytes] = {};
    CWideString skeletonKey;
};
