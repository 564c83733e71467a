// sdkclient's guidance commands (SdkClientTurns.cpp):
//   turns [--count <n>]          subscribes to "Turn Distances" and "Turn Instructions" with -1 and prints
//                                "distances <d1> <d2> <d3> <d4> <d5>" and "instructions "<t1>" "<t2>"
//                                "<t3>" "<t4>" "<t5>" <v1> <v2> <v3> <v4> <v5>" per message, until --count
//                                messages came or --timeout passed
//   mapimage [--out <file>] [--memory <name>] [--notifier <name>]
//                                prints "waiting", waits for the shared-memory notifier, reads the image's
//                                size, copies it, clears the notifier and prints "image <n> bytes" (and
//                                writes it to the file); the shared objects' names default to the
//                                settings' "QorSharedMem" and to "SharedMemNotifier". Meanwhile it links
//                                to the navigator and, once linked, subscribes to "Guidance Map" with
//                                -2 (through the shared memory) and prints "subscribed"; the image is
//                                read as it comes even without a link.
#pragma once

#include <atomic>
#include <functional>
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
// whileWaiting, when given, runs every few tenths of a second while the notice has not come.
int ReadMapImage(const std::vector<std::string>& words, int timeoutSeconds,
                 const std::function<void()>& whileWaiting = {});
// Once linked (mapimage: once the library runs, with linked the client's logged-in mark: it subscribes
// once that is set); the exit status.
int TurnsCommand(const std::string& command, const std::vector<std::string>& words, int timeoutSeconds,
                 const std::atomic<int>* linked = nullptr);
