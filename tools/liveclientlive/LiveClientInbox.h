// liveclient --live's message steps, run with the navigator's live side (LiveClientFriends.h), whose
// controller puts the driver's messages into the Live message list:
//   inbox [--wait <s>]       "message <n> <kind> "<title>" "<body>" from "<sender>" [<value>:<text>]..."
//                            per entry of the list (waiting up to s seconds, 10 by default, for one),
//                            then "inbox <n>"
//   respond <n> <value>      entry n answered with the value: "responded <result>"
//   send <friend id> "<text>" [--button <value>:<text>]...
//                            a friend text with its buttons: "sent <result>"
//   sendtrip <friend id> <lat,lon>...
//                            a friend trip of those stops: "sent <result>"
//   reply <n> "<text>"       a friend text to entry n's sender: "replied <result>"
//   remove <n>               entry n taken off the list: "removed <n>"
//   invite <name> "<text>"   a friend invitation by name: "invited <result>"
#pragma once

#include <string>
#include <vector>

bool IsInboxStep(const std::string& word);
// 0, 1 failed, 2 bad usage.
int RunInboxStep(const std::vector<std::string>& words);
