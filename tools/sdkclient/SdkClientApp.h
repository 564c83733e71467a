// sdkclient's commands that start, find and stop the navigator and send it text-data commands
// (SdkClientApp.cpp):
//   start <folder> [--hide] [--sip] [--arg <t>] [--arg2 <t>]
//                                starts the file "trovela" of the folder; prints "start <code>"
//   window                       prints "window <handle> started <0|1>"
//   exit [<flag>]                asks the navigator to end (the exit message when linked, then the close)
//                                and prints "exit <result>"
//   guimode <m>, windowmode <m>  send the mode and print "sent <result>"; window mode also prints the
//                                answer "data 65 <v>"
//   savetrip <name>, loadtrip <name>
//                                save or load the navigator's trip under the name; print "data 33 <3|4>"
//   guidancemap <w>x<h> <lat,lon> <half-size> [--out <file>]
//                                has the navigator draw its guidance map there and prints
//                                "image <n> bytes" as mapimage does
//   playtrack <name>             plays the navigator's recorded track of that name
//   textdata <id> <value> [<text>]
//                                sends one text-data command
// start, window and exit look for the navigator of the device root the client runs on
// (TROVELA_DEVICE_ROOT), not of the client's settings folder; start and window need no link.
#pragma once

#include <string>
#include <vector>

bool IsAppCommand(const char* word);
bool AppWordsValid(const std::string& command, const std::vector<std::string>& words);
// Commands done before the library starts: the exit status, or -1 for a command that needs the library.
int AppCommandWithoutLink(const std::string& command, const std::vector<std::string>& words);
// The rest once the library runs; linked says whether the link came. The exit status.
int AppCommand(const std::string& command, const std::vector<std::string>& words, bool linked,
               int timeoutSeconds);
