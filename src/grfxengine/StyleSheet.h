// Style sheets: ".stb" files of numbered, named drawing styles. One sheet serves the user interface
// ("guistyles"), one each map look (the day and night styles, add-on map styles).
//
// File: a 512-byte header the loader keeps but does not read, then fixed 108-byte records
// (StyleEntry); no magic and no version, the record count follows from the size and a partial last
// record is dropped. Records are scaled once for the display at load and then used in place.
//
// A StyleTable is shared by reference count between the graphics contexts that use it, a StyleIndex
// maps style names to entry numbers for one table. Only the counts change after loading, under each
// object's own lock; contents are read without locking. Both are made on the program heap.
//
// Bad input: a file shorter than its header, or whose records cannot be read, gives a table without
// entries; names and image names are read within their record only (each record is followed by a zero
// byte in the table's buffer, so an image name without its terminator ends with the record).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/StrHashMap.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"

class CFileStream;

// One record of a sheet, viewed in place.
struct StyleEntry {
    static constexpr size_t kBytes = 108;
    static constexpr size_t kNameBytes = 32;
    // Offsets of the fields the loader and the writers touch.
    static constexpr size_t kImageName = 32;
    static constexpr size_t kFont = 36; // the font group, 8 bytes: DrawStyle bytes 64-71
    static constexpr size_t kFontSize = 36;
    static constexpr size_t kPen = 44; // the pen group, 8 bytes: DrawStyle bytes 0-7
    static constexpr size_t kLineWidth = 44;
    static constexpr size_t kBrush = 52; // the brush group, 56 bytes: DrawStyle bytes 8-63
    static constexpr size_t kCornerRadius = 63;

    uint8_t bytes[kBytes];

    // The style; imageName points at the record's byte 32.
    void ToDrawStyle(DrawStyle* out) const;
    // The record of a style (imageName is not stored: the name field and byte 32 on stay as they are).
    void FromDrawStyle(const DrawStyle& style);
    // The name: the bytes before the first zero of the name field, all 32 without one.
    size_t NameLength() const;
    const char* Name() const { return reinterpret_cast<const char*>(bytes); }
};

// A sheet's header; ListMapStyles puts the sheet's name at byte 448.
struct StyleSheetHeader {
    static constexpr size_t kBytes = 512;
    static constexpr size_t kNameOffset = 448;
    uint8_t bytes[kBytes];
};

// How lengths of a sheet are stretched for the display: the surface manager's record and stretch
// axis (1: the vertical factor is the smaller, 2: the horizontal).
struct StyleScaling {
    DisplayInfo info;
    int32_t stretchAxis = 0;

    // The running surface manager's, or no stretching when there is none.
    static StyleScaling FromSurfaceMgr();
    // Font size by ScaleY, line width by ScaleX and, with stretching on, a corner radius other than 0
    // by the smaller factor's axis; each kept within a signed byte.
    void Apply(StyleEntry* entry) const;
};

// A reference count changed under a lock of its own; it starts at one reference.
class LockedRefCount {
public:
    void Add() {
        CLockGuard hold(m_lock);
        ++m_refs;
    }
    // True when the last reference went.
    bool Drop() {
        CLockGuard hold(m_lock);
        return --m_refs == 0;
    }

private:
    CritSectionLock m_lock;
    int32_t m_refs = 1; // m_lock
};

class StyleTable {
public:
    // Growth step of the entry array.
    static constexpr uint32_t kEntryGrowBy = 40;

    // "<RuntimeDir>\maps\<name>.stb" through the program's file system, else "<SkinDir><name>.stb";
    // the table with one reference, or null when neither opens or memory runs out. Scaled for the
    // surface manager's display.
    static StyleTable* Load(const char* baseName);
    static StyleTable* Load(const char* baseName, const StyleScaling& scaling);
    // The table of a sheet's bytes (for tools and tests: the same rules as a loaded file).
    static StyleTable* FromBytes(const char* baseName, const uint8_t* data, size_t size,
                                 const StyleScaling& scaling);

    // Entry n; -1 is entry 0; null beyond the entries.
    const StyleEntry* GetEntry(int32_t n) const;
    uint32_t EntryCount() const { return m_entries.Count(); }
    const StyleSheetHeader& Header() const { return m_header; }
    const CWideString& Name() const { return m_name; }

    void AddRef();
    // The last release frees the table.
    void Release();

private:
    StyleTable() = default;
    ~StyleTable();

    // Reads the stream's header and records into the table; a short file leaves it without entries.
    void ReadRecords(CFileStream* stream, const StyleScaling& scaling);
    // Spreads count records, lying one after another at the start of m_records, to their slots.
    void TakeRecords(uint32_t count, const StyleScaling& scaling);

    CWideString m_name;
    StyleSheetHeader m_header = {};
    CDynArray<StyleEntry*> m_entries{kEntryGrowBy};
    uint8_t* m_records = nullptr;
    LockedRefCount m_refs;
};

// Style names of one table with their entry numbers; the first of several equal names wins, names
// compare exactly (letter case matters).
class StyleIndex {
public:
    // The index of every entry of the table, with one reference; null when memory runs out.
    static StyleIndex* Create(const StyleTable& table);
    // The entry number of the UTF-16 name, or -1.
    int32_t Find(const CWideString& name) const;
    int32_t FindNarrow(const char* name) const;
    uint32_t Count() const { return m_names.Count(); }

    void AddRef();
    void Release();

    explicit StyleIndex(const StyleTable& table);
    ~StyleIndex() = default;

private:
    StrHashMap m_names;
    bool m_ready = false; // the buckets were had
    LockedRefCount m_refs;
};

// Appends the header of every installed map style sheet: the sheets of "<RuntimeDir>\maps" but
// "guistyles.stb", then those of "<GlobalAddonDir>mapstyles", each read from its own folder, each with
// its name (the file name without ".stb") at byte 448. Files shorter than a header are skipped.
void ListMapStyles(CDynArray<StyleSheetHeader>* list);
