// `mapset tmc`: the TMC location table of an installed data set as the program's readers read it, a
// line per record: code, direction key, key text, road text, the reference point as lat,lon and the
// grid/link. The folder is the data set's (or one holding a single <region>/data). The settings live
// in memory; nothing is written. Single-threaded; a tool, not part of the navigator.
#pragma once

#include <cstdio>
#include <string>

// The number of records listed; -1 (with a message on err) when the folder holds no location table.
int ListTmcTable(const std::string& folder, std::FILE* out, std::FILE* err);
