// `mapset cities`: the city files of an installed data set listed as the program's readers read them,
// a line per city record: number, place class, size class, the names (the current language's first,
// each with its language), point, postcode, county, country and state, and the admin areas (its own,
// then every area that lists it), and then a line per state code with its run of the per-state name
// index (cities.sst) in order.
//
// The folder is the one the importer wrote into (holding <region>/cities and <region>/data). The
// settings live in memory for the call; nothing is written. Single-threaded; a tool, not part of the
// navigator.
#pragma once

#include <cstdio>
#include <string>

// The number of cities listed; -1 (with a message on err) when the folder holds no city files.
int ListCityFiles(const std::string& folder, const std::string& region, std::FILE* out, std::FILE* err);
