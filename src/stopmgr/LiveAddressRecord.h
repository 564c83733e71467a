// An address record of the live server's address requests, as the address screens hand it over to be
// turned into a stop (StopRecord_FromLiveAddress). Texts are UTF-16, zero-terminated within their field.
#pragma once

#include <cstdint>

struct LiveAddressRecord {
    static constexpr int kAddressUnits = 64;
    static constexpr int kCityUnits = 32;
    static constexpr int kStateUnits = 4;
    static constexpr int kCountyUnits = 32;
    static constexpr int kZipUnits = 12;

    char16_t Address[kAddressUnits];
    char16_t City[kCityUnits];
    char16_t State[kStateUnits];
    char16_t County[kCountyUnits];
    char16_t Zip[kZipUnits];
    int32_t Longitude; // micro-degrees
    int32_t Latitude;
    int32_t Version; // copied to the stop's Version
    int32_t Grid;
    int32_t Link;
    uint16_t Percent;
};
