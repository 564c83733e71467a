// One file of a POI set: a bare array of fixed-size records (T: a record header with kSize, Read,
// Write and Default). Records are read on demand through a small window of records, or the whole file
// is held in memory for changes and written back in one piece when the set saves.
//
// A missing file reads as 0 records and is not looked for again until a write creates it; one that is
// there but does not open reads as 0 records and does not load, so no save writes over it; a file's
// tail shorter than a record is ignored; reads past the end give the default record. Only a writable
// object creates, writes or deletes its file. A save writes a temporary file in the set folder and
// renames it into place, so a failed write leaves the old file whole and the object loaded and
// modified. A save of an object whose records all went deletes the file.
//
// No lock of its own: the owning set's lock and the set manager's serialise all use.
#pragma once

#include <cstdint>
#include <cstring>

#include "config/ConfigFileIo.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "poi/POICategoryRecord.h"
#include "poi/POIWordRecord.h"

// Open modes.
constexpr int32_t kRecordFileClosed = 0;
constexpr int32_t kRecordFileRead = 1;
constexpr int32_t kRecordFileWrite = 2;
constexpr int32_t kRecordFileAppend = 3;
constexpr int32_t kRecordFileUpdate = 4;
constexpr int32_t kRecordFileKeepMode = -1;

// The category file stays in memory after a save unless the caller unloads it.
template <class T> struct RecordFileTraits {
    static constexpr bool kUnloadOnlyWhenAsked = false;
};
template <> struct RecordFileTraits<POICategoryRecord> {
    static constexpr bool kUnloadOnlyWhenAsked = true;
};

template <class T> class RecordArrayFile {
public:
    static constexpr uint32_t kRecordsGrowBy = 8;
    static constexpr uint32_t kSize = T::kSize;

    RecordArrayFile() { m_records.SetDefaultItem(T::Default()); }
    ~RecordArrayFile() { Destroy(); }
    RecordArrayFile(const RecordArrayFile&) = delete;
    RecordArrayFile& operator=(const RecordArrayFile&) = delete;

    void Init(const CWideString& directory, const CWideString& name) {
        Destroy();
        m_name = name;
        m_directory = directory;
        if (!m_directory.IsEmpty()) {
            const char16_t last = m_directory.GetBuffer()[m_directory.GetLength() - 1];
            if (last != u'\\' && last != u'/') m_directory.Append(u"\\");
        }
        m_path = CWideString::Concat(m_directory, m_name);
        m_loaded = m_modified = m_writable = false;
        m_available = true;
        m_windowStart = -1;
        ++m_changes;
    }

    const CWideString& Path() const { return m_path; }
    bool IsLoaded() const { return m_loaded; }
    bool IsModified() const { return m_modified; }
    bool IsWritable() const { return m_writable; }
    void SetWritable(bool on) { m_writable = on; }
    bool IsAvailable() const { return m_available; }
    int32_t Mode() const { return m_mode; }
    // How many times a read filled the window from the file (for inspection and tests).
    uint32_t Refills() const { return m_refills; }
    // Grows whenever what the object reads may have changed (a write, a load, a save, another file):
    // what a reader keeps beside the window is valid while it stays.
    uint32_t Changes() const { return m_changes; }

    bool OpenMode(int32_t mode, bool report = false) {
        (void)report;
        if (mode == kRecordFileKeepMode) mode = m_stream ? m_mode : kRecordFileRead;
        if (m_stream && m_mode == mode) return true;
        if (mode == kRecordFileRead && !m_available) return false;
        CloseStream();
        bool unopened = false;
        if (mode == kRecordFileRead) {
            CFileSystem* fs = GetFileSystem();
            if (fs && fs->IsFile(m_path.GetBuffer())) {
                m_stream = File_Open(m_path, kOpenRead, kKindBinary);
                unopened = m_stream == nullptr;
            }
        } else if (m_writable) {
            static constexpr int kModes[] = {0, kOpenRead, kOpenWrite, kOpenAppend, kOpenUpdate};
            if (mode > 0 && mode <= kRecordFileUpdate) m_stream = File_Open(m_path, kModes[mode], kKindBinary);
        }
        // A file that is there but did not open is no empty file: it is tried again, never replaced. A
        // write that did not open says nothing of the file.
        if (mode == kRecordFileRead || m_stream != nullptr) m_available = m_stream != nullptr || unopened;
        m_mode = m_stream ? mode : kRecordFileClosed;
        return m_stream != nullptr;
    }

    bool CloseStream() {
        if (m_stream == nullptr) return m_mode == kRecordFileClosed;
        File_Close(m_stream);
        m_stream = nullptr;
        m_mode = kRecordFileClosed;
        m_readBytes = -1;
        return true;
    }

    uint32_t GetCount() {
        if (m_loaded) return m_records.Count();
        if (!OpenMode(kRecordFileKeepMode)) return 0;
        // A stream opened for reading is never written through this object, and every write closes it
        // first: its size is asked once, not at every record a search reads.
        if (m_mode == kRecordFileRead && m_readBytes >= 0) return uint32_t(uint64_t(m_readBytes) / kSize);
        const int64_t bytes = File_GetSize(m_stream);
        if (m_mode == kRecordFileRead) m_readBytes = bytes > 0 ? bytes : 0;
        return bytes > 0 ? uint32_t(uint64_t(bytes) / kSize) : 0;
    }

    // Copies record i (the default past the end of a window) and answers 1; 0 when nothing could be
    // read. Reads through a window of `window` records.
    int32_t ReadAt(uint32_t index, T& out, uint32_t window) {
        if (m_loaded) {
            if (index >= m_records.Count()) return 0;
            out = m_records[index];
            return 1;
        }
        if (window == 0) window = 1;
        const bool inside = m_windowStart >= 0 && int64_t(index) >= m_windowStart &&
                            int64_t(index) < m_windowStart + int64_t(window);
        if (m_mode != kRecordFileRead || !inside) {
            if (!OpenMode(kRecordFileRead)) return 0;
            m_records.SetCount(0);
            m_windowStart = -1;
            if (!m_records.SetCount(window)) return 0;
            const uint32_t got = ReadRange(index, m_records.Data(), window);
            m_records.SetCount(got);
            m_windowStart = int64_t(index);
            ++m_refills;
        }
        out = m_records[uint32_t(int64_t(index) - m_windowStart)];
        return 1;
    }

    // Records read from the file into buffer.
    uint32_t ReadRange(uint32_t index, T* buffer, uint32_t n) {
        if (m_stream == nullptr || n == 0) return 0;
        if (File_Seek(m_stream, int64_t(index) * kSize, kSeekStart) != 0) return 0;
        // Each read goes through the file layer once: as many records a call as 4 KiB hold.
        constexpr uint32_t kPerRead = kSize >= 4096 ? 1 : 4096 / kSize;
        uint8_t chunk[kSize * kPerRead];
        uint32_t done = 0;
        while (done < n) {
            const uint32_t want = n - done < kPerRead ? n - done : kPerRead;
            const uint32_t got = File_Read(m_stream, chunk, want, kSize);
            for (uint32_t i = 0; i < got; ++i)
                buffer[done + i].Read(chunk + i * kSize);
            done += got;
            if (got < want) break;
        }
        return done;
    }

    bool Load() {
        if (m_loaded) return true;
        ++m_changes;
        if (OpenMode(kRecordFileRead)) {
            const uint32_t count = GetCount();
            m_records.SetCount(0);
            if (m_records.SetCount(count) && ReadRange(0, m_records.Data(), count) == count) {
                m_loaded = true;
                m_windowStart = -1;
            } else {
                m_records.SetCount(0);
            }
            CloseStream();
            return m_loaded;
        }
        if (!m_available) return Clear();
        return false;
    }

    bool Clear() {
        if (!m_writable) return false;
        ++m_changes;
        const bool hadRecords = GetCount() > 0;
        m_records.ResetStorage();
        m_windowStart = -1;
        CloseStream();
        m_loaded = true;
        m_modified = hadRecords;
        return true;
    }

    // 1, or -1 when not writable or when the record could not be written or stored.
    int32_t Append(const T& record) {
        if (!m_writable) return -1;
        ++m_changes;
        if (!m_loaded) {
            if (!OpenMode(kRecordFileAppend)) return -1;
            uint8_t bytes[kSize];
            record.Write(bytes);
            const bool written = File_Write(m_stream, bytes, kSize) == kSize;
            m_windowStart = -1;
            m_records.SetCount(0);
            CloseStream();
            return written ? 1 : -1;
        }
        if (m_records.Append(record) == CDynArray<T>::kFailed) return -1;
        m_modified = true;
        return 1;
    }

    // n, or -1 (not writable, out of range, or a load or save that failed on an unloaded object).
    int32_t Insert(uint32_t index, const T* records, uint32_t n) {
        return Edit(index, n, [&] { return m_records.Insert(records, index, n) != CDynArray<T>::kFailed; });
    }
    int32_t Remove(uint32_t index, uint32_t n) {
        return Edit(index, n, [&] {
            if (uint64_t(index) + n > m_records.Count()) return false;
            T* data = m_records.Data();
            std::memmove(static_cast<void*>(data + index), data + index + n,
                         size_t(m_records.Count() - index - n) * sizeof(T));
            return m_records.SetCount(m_records.Count() - n) != 0;
        });
    }

    // Replaces the records held in memory (the object then counts as loaded and modified).
    bool SetRecords(const T* records, uint32_t n) {
        if (!m_writable) return false;
        ++m_changes;
        if (!Clear()) return false;
        if (n && m_records.Append(records, n) == CDynArray<T>::kFailed) return false;
        m_modified = true;
        return true;
    }
    T* LoadedRecords() { return m_loaded ? m_records.Data() : nullptr; }
    // After a change through LoadedRecords: the next Save writes the file.
    void MarkModified() {
        if (m_loaded) m_modified = true;
    }

    bool Save(bool unload) {
        ++m_changes;
        if (m_modified && m_loaded) {
            if (!m_writable) return false;
            if (!WriteWhole()) return false;
            m_modified = false;
        }
        if (unload || !RecordFileTraits<T>::kUnloadOnlyWhenAsked) {
            m_records.ResetStorage();
            m_windowStart = -1;
            m_loaded = false;
            m_modified = false;
            CloseStream();
        }
        return true;
    }

    // Nothing in memory, and a file that was missing is looked for again (its folder was replaced).
    void Forget() {
        Destroy();
        m_available = true;
    }

    void Destroy() {
        ++m_changes;
        CloseStream();
        m_records.ResetStorage();
        m_windowStart = -1;
        m_loaded = m_modified = false;
    }

private:
    template <class Change> int32_t Edit(uint32_t index, uint32_t n, Change change) {
        (void)index;
        if (n == 0 || !m_writable) return -1;
        ++m_changes;
        if (!m_loaded) {
            if (!Load() || !change()) return -1;
            m_modified = true;
            return Save(true) ? int32_t(n) : -1;
        }
        if (!change()) return -1;
        m_modified = true;
        return int32_t(n);
    }

    bool WriteWhole() {
        CloseStream();
        const uint32_t count = m_records.Count();
        CFileSystem* fs = GetFileSystem();
        if (count == 0) {
            if (fs && fs->IsFile(m_path.GetBuffer())) fs->DeleteFile(m_path.GetBuffer());
            m_available = false;
            return true;
        }
        const size_t bytes = size_t(count) * kSize;
        uint8_t* block = static_cast<uint8_t*>(AllocBlock(bytes, nullptr, true, false));
        if (block == nullptr) return false;
        for (uint32_t i = 0; i < count; ++i)
            m_records[i].Write(block + size_t(i) * kSize);
        const int written = ConfigFileIo::Replace(m_path.GetNarrowText(), reinterpret_cast<const char*>(block), bytes);
        ProgramFree(block);
        if (written) m_available = true;
        return written != 0;
    }

    CWideString m_name;
    CWideString m_directory;
    CWideString m_path;
    bool m_loaded = false;
    bool m_modified = false;
    bool m_writable = false;
    bool m_available = true;
    int32_t m_mode = kRecordFileClosed;
    CFileStream* m_stream = nullptr;
    CDynArray<T> m_records{kRecordsGrowBy};
    int64_t m_windowStart = -1;
    uint32_t m_refills = 0;
    int64_t m_readBytes = -1; // the size of the file under the open read stream, once asked
    uint32_t m_changes = 0;
};

// The deleted-POI bitmap: bit (i & 7) of byte i / 8 set for a deleted POI i; POIs beyond the file
// answer the default flag.
class POIDeletedBitmap : public RecordArrayFile<POIByteRecord> {
public:
    static constexpr uint32_t kWindow = 256;
    uint8_t defaultFlag = 0;

    bool IsDeleted(uint32_t poi) {
        const uint32_t byte = poi / 8;
        POIByteRecord b;
        if (byte >= GetCount() || !ReadAt(byte, b, kWindow)) return defaultFlag != 0;
        return ((b.value >> (poi & 7)) & 1) != 0;
    }

    // Sets or clears the POI's bit, growing the bitmap with zero bytes to reach it; held in memory
    // until the set saves. 1 written, 0 failed, -1 not writable.
    int32_t SetBit(uint32_t poi, uint8_t value) {
        if (!IsWritable()) return -1;
        if (!Load()) return 0;
        const uint32_t byte = poi / 8;
        while (GetCount() <= byte)
            if (Append(POIByteRecord{0}) != 1) return 0;
        POIByteRecord* bytes = LoadedRecords();
        if (bytes == nullptr) return 0;
        const uint8_t bit = uint8_t(1u << (poi & 7));
        bytes[byte].value = value ? uint8_t(bytes[byte].value | bit) : uint8_t(bytes[byte].value & ~bit);
        MarkModified();
        return 1;
    }
};
