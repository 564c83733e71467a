// The information file "DeviceInfo.xml": what is installed where (folders, versions, the map data in
// use) and the device it runs on (system, processor, screen, memory, identifiers), as an XML document
// printed by libupnp's ixml behind a 23-byte declaration line. The application shell writes it into
// "LRGlobalSaveDir" at start (StartUpEntries::WriteAppInfoDocument).
//
// It names the login and the device's identifiers in clear: the file is the user's alone (mode 0600).
#pragma once

#include <cstdint>
#include <string>

#include "dqorutil/CWideString.h"

class CDevicePlatform;

// What the file says of the installation: the settings' folders (with their trailing separator), the
// login, the map data's version and the program's state.
struct InformationInputs {
    std::string installPath, dataPath, gridDir, saveDir, globalSaveDir, gpsDir, speechDir;
    std::string loginName;
    std::string dataVersion; // the "Data Version:" line of the grid folder's version.dat
    std::string isoLanguage;
    int32_t isPhone = 0;
    int32_t useOpenGL = 0;
};

// The folder that holds the grid folder: the path without a trailing '/' or '\', cut before its last
// separator; a path without one whole.
std::string ActiveDatasetOf(const std::string& gridDir);

// The file's bytes for the inputs and the device the platform describes.
std::string InformationFileText(CDevicePlatform& platform, const InformationInputs& inputs);

// The inputs of the running program (settings store, installed data, language).
InformationInputs ProgramInformationInputs();

// Writes the program's file to path (created with mode 0600, its folder made when missing); false with a
// line in the log when it cannot be written.
bool WriteInformationFile(const CWideString& path);
