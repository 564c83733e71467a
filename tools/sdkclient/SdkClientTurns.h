// sdkclient's guidance commands (SdkClientTurns.cpp):
//   turns [--count <n>]          subscribes to "Turn Distances" and "Turn Instructions" with -1 and prints
//                                "distances <d1> <d2> <d3> <d4> <d5>" and "instructions "<t1>" "<t2>"
//                                "<t3>" "<t4>" "<t5>" <v1> <v2> <v3> <v4> <v5>" per message, until --count
//                                messages came or --timeout passed
//   mapimage [--out <file>] [--memory <name>] [--notifier <name>]
//                                prints "waiting", waits for the shared-memory notifier, reads the image's
//                                size, copies it, clears the notifier and prints "image <n> bytes" (and
//                                writes it to the file); the shared objects' names default to the
//                                settings' "QorSharedMem" and to "SharedMemNotifier". Needs no link.
#pragma once

#include <string>
#include <vector>

bool IsTurnsCommand(const char* word);
// The words after the command are what it takes; the notifier's name is taken before the library starts.
bool TurnsWordsValid(const std::string& command, const std::vector<std::string>& words);
void TurnsBeforeStartUp(const std::string& command, const std::vector<std::string>& words);
// The callbacks, before the connection is made.
void TurnsRegister(const std::string& command);
// Waits for the notifier, copies the shared image and prints "image <n> bytes" (--out and --memory of
// the words as mapimage takes them); the exit status.
int ReadMapImage(const std::vector<std::string>& words, int timeoutSeconds);
// Once linked (mapimage: once the library runs); the exit status.
int TurnsCommand(const std::string& command, const std::vector<std::string>& words, int timeoutSeconds);
