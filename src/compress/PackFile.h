// The files of the pack functions, on the POSIX calls until the library's file streams take their
// place: a whole-file reader/writer, and the writer of one unpacked entry. Paths are UTF-8; '\' and '/'
// both separate folders.
#pragma once

#include <cstdint>

class PackFile {
public:
    enum Mode { kRead = 1, kWrite = 2 };

    PackFile() = default;
    ~PackFile() { Close(); }
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    // Opening for writing creates the missing folders on the path and truncates the file.
    bool Open(const char* path, Mode mode);
    // Bytes read or written; 0 at the end or on an error.
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    bool Seek(uint64_t offset);
    uint64_t GetSize() const;
    // False when the data could not be flushed.
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }

    static bool Delete(const char* path);

private:
    int m_fd = -1;
};

// A name taken from a pack or a file set may only lead below the destination folder: it is refused when
// empty, when it holds a NUL byte or a ':', when (with '\' read as '/') it starts with a separator, ends
// with one, or has a component "..". On success the name is copied to out with '/' separators.
bool CheckEntryName(const char* name, uint32_t length, char* out, uint32_t outSize);

// Writes one entry below a destination folder. Each folder of the entry's name is entered (created
// when missing) without following a symbolic link; the bytes go to a temporary file beside the entry,
// which replaces the entry only once it is complete. A writer that is not committed removes it.
class EntryWriter {
public:
    EntryWriter() = default;
    ~EntryWriter() { Abort(); }
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // name as CheckEntryName gives it.
    bool Begin(const char* destFolder, const char* name);
    uint32_t Write(const void* buffer, uint32_t count);
    bool Commit();
    void Abort();

private:
    static constexpr uint32_t kNameBytes = 1024;
    int m_dirFd = -1;
    int m_fd = -1;
    char m_leaf[kNameBytes] = {};
    char m_temp[kNameBytes + 16] = {};
};
