// sdkclient's remote-control commands (SdkClientControl.cpp):
//   data <id> [<value>]          sends Generic Data {id, value (-1: only report)} and prints
//                                "data <id> <value>" per answer
//   pan <code> <percent>         pans the navigator's map and prints "pan <result>"
//   infobar <mode> [<single> | <left> <right>]
//                                sets the driving screen's info bar ("Cycle Infobar", "Single", "Dual")
//   detour <command> [<value>]   sends a detour command; 1 and 5 print "detour <c> length <l> time <t>"
//   profile                      prints the guidance trip's routing profile
//   truckprofile [--ex]          prints its truck routing profile (104 bytes, 116 with --ex)
//   version                      prints the lines "app", "map", "cities" and "places"
//   zoom [--name <t>] [--at <lat,lon>] [--grid <letters> <northing> <easting>]
//                                asks the navigator to show the stop; prints "zoom <result>"
#pragma once

#include <string>
#include <vector>

bool IsControlCommand(const char* word);
// The words after the command are what it takes.
bool ControlWordsValid(const std::string& command, const std::vector<std::string>& words);
// Once linked; the exit status.
int ControlCommand(const std::string& command, const std::vector<std::string>& words, int timeoutSeconds);
