// A folder of the device held open, for files whose names come from outside (the entries of a pack).
// The path functions of DeviceFiles.h follow symbolic links, as the program's own paths may; here
// nothing below the starting folder is ever reached through one. Each folder on the way is entered
// with openat and O_NOFOLLOW, a file is only ever created where no name exists yet (a link planted at
// its place makes the creation fail), and a rename replaces a link itself, never what it points to.
// Names are matched ignoring case, as everywhere on the device, and are UTF-8.
#pragma once

#include <cstdio>
#include <string>

namespace platform::fs {

class DeviceFolder {
public:
    DeviceFolder() = default;
    ~DeviceFolder() { Close(); }
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;

    // Opens the device folder (resolved and followed like any device path: it is the program's own
    // choice), then each folder of relative ('\' or '/' between them; may be empty), creating those that
    // are missing. False when the device folder does not exist, or a component of relative is empty,
    // "." or "..", a symbolic link, or not a folder.
    bool Open(const char* deviceFolder, const char* relative);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // The name of the entry in the folder that equals name ignoring case; name itself when the folder
    // holds that exact name or none that matches.
    std::string MatchName(const std::string& name) const;
    // A new file opened for binary writing; null when anything, a link included, bears the name.
    FILE* CreateNewFile(const char* name);
    // Removes a file or a link of that name (the link, not its target); never a folder.
    bool Remove(const char* name);
    // Renames from to to within the folder, replacing a file or link that bears the new name.
    bool Replace(const char* from, const char* to);

private:
    bool Enter(const std::string& name);

    int m_fd = -1;
};

} // namespace platform::fs
