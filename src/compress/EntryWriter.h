// Entries of packs and file sets written into a destination folder: the names are outside input, so
// they are checked, and each entry is written so that nothing lands outside the folder or through a
// symbolic link, and a file is only ever replaced by a complete one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/fs/DeviceFolder.h"

// A name taken from a pack or a file set may only lead below the destination folder: it is refused when
// empty, when it holds a NUL byte or a ':', when (with '\' read as '/') it starts with a separator, ends
// with one, or has a component "..". On success the name is copied to out with '/' separators.
bool CheckEntryName(const char* name, uint32_t length, char* out, uint32_t outSize);

// Writes one entry below a destination folder. The folder (a device path) is created when missing;
// each folder of the entry's name below it is entered (created when missing) without following a
// symbolic link; the bytes go to a temporary file beside the entry, which replaces the entry only once
// it is complete and flushed to storage. A writer that is not committed removes it.
//
// The file functions open by path and follow links, which suits the program's own paths but not names
// from a pack; the writer therefore takes its folder and stream from platform::fs::DeviceFolder itself
// rather than through the file-system object, whose streams cannot be opened below a held folder.
class EntryWriter {
public:
    EntryWriter() = default;
    ~EntryWriter() { Abort(); }
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // name as CheckEntryName gives it, UTF-8.
    bool Begin(const char16_t* destFolder, const std::string& name);
    uint32_t Write(const void* buffer, uint32_t count);
    bool Commit();
    void Abort();

private:
    platform::fs::DeviceFolder m_folder;
    FILE* m_file = nullptr;
    std::string m_leaf;
    std::string m_temp;
};
