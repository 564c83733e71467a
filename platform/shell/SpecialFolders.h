// The shell's special folders that the program asks for by number. Only the program-files folder is
// needed: installed data may sit below it. Here it is a device path (under the device root) that the
// platform settings may change; by default the handheld's own name for it.
#pragma once

#include <string>

namespace platform {

// The shell's number of the program-files folder.
constexpr int kSpecialFolderProgramFiles = 38;
constexpr const char* kDefaultProgramFilesFolder = "\\Program Files";
// Environment variable that names another program-files folder.
constexpr const char* kProgramFilesVariable = "TROVELA_PROGRAM_FILES";

// The folder as a device path beginning with '\', without a trailing separator; empty for an unknown
// folder number.
std::string GetSpecialFolderPath(int folder);
// An empty path returns to the start-up choice (the environment variable, else the default).
void SetProgramFilesFolder(const std::string& devicePath);

} // namespace platform
