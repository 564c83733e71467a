// The handheld's registry on a Linux host: a tree of keys holding named string and 32-bit values,
// kept in one text file that every change rewrites atomically (a temporary file renamed into place).
// Key and value names ignore ASCII case, as on the device. Code may ask to hear of changes to one
// value; the callbacks run on the registry's own notification thread, in the order of the changes.
//
// Names and strings are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::registry {

enum Hive : int { kLocalMachine = 0, kCurrentUser = 1 };

enum ValueType : int { kNoValue = 0, kString = 1, kDword = 4 };

struct Value {
    ValueType type = kNoValue;
    uint32_t dword = 0;
    std::string text;
};

// Without a file of its own the registry lives in the file of this name beside the device root.
constexpr const char* kDefaultFileSuffix = ".registry";

// Uses this host file from now on, reading what it holds (a missing file is an empty registry).
// Pending notifications are kept. Returns false when the file exists but cannot be read.
bool UseFile(const std::string& hostPath);
std::string CurrentFile();

bool GetValue(Hive hive, const std::string& key, const std::string& name, Value* out);
bool GetDword(Hive hive, const std::string& key, const std::string& name, uint32_t* out);
bool GetString(Hive hive, const std::string& key, const std::string& name, std::string* out);
// Setting creates the key. False when the file could not be written (the change is then undone).
bool SetDword(Hive hive, const std::string& key, const std::string& name, uint32_t value);
bool SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value);
bool DeleteValue(Hive hive, const std::string& key, const std::string& name);
// Removes the key with every key below it.
bool DeleteKey(Hive hive, const std::string& key);
bool KeyExists(Hive hive, const std::string& key);
// Names of the key's values in the order they were first set.
std::vector<std::string> ValueNames(Hive hive, const std::string& key);

// Called with the new value after each change of the watched value; a deleted value comes as null.
using ChangeCallback = void (*)(void* context, const Value* value);
using NotificationHandle = uint32_t;

// 0 when the arguments are unusable.
NotificationHandle NotifyChange(Hive hive, const std::string& key, const std::string& name,
                                ChangeCallback callback, void* context);
// After it returns the callback is not running and will not run again (unless called from the
// callback itself, which returns at once).
bool CloseNotification(NotificationHandle handle);

// The text form of the file, for tests and the fuzz target: parses into the current tree in place of
// what it held, returning the number of values read.
int ParseText(const std::string& text);
std::string FormatText();

} // namespace platform::registry
