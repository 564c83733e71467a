// The client's place and address commands (categories, poi, reverse, geocode): each asks the navigator and
// prints its answers.
#pragma once

#include <string>
#include <vector>

constexpr int kPlaceUsage = 2;

// Whether the word names one of these commands; everything after it on the command line is its own.
bool IsPlaceCommand(const char* word);
// The exit status: 0, 1 when an answer did not come in time, kPlaceUsage for bad arguments.
int PlaceCommand(const std::string& command, const std::vector<std::string>& args, int timeoutSeconds);
