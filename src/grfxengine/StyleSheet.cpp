/*
 * Turns style sheets into shared tables, indexes their names and lists the installed map sheets.
 * Load finds a file and FromBytes takes a buffer; both end in TakeRecords, which spaces the
 * records out, scales them and lists them. The entries are pointers into the table's one record
 * buffer, so they hold only while someone keeps a reference to the table. A StyleIndex is built
 * from a finished table and stores entry numbers, without keeping that table alive. ListMapStyles
 * stands apart and reads headers only.
 */
#include "grfxengine/StyleSheet.h"

#include <cstring>
#include <new>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/OwnedPtrArray.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

// Each record sits in a slot of its own followed by zero bytes, so a text read from a record ends
// within it whatever the file holds.
constexpr size_t kSlotBytes = 112;
// Strictly greater, so at least one zero byte follows each record; with 112 and 108 there are
// four.
static_assert(kSlotBytes > StyleEntry::kBytes);
constexpr size_t kPathBytes = CFileSystem::kMaxPath;
constexpr const char* kExtension = ".stb";
// Must equal the length of kExtension, since ListMapStyles cuts this many characters off a file
// name.
constexpr size_t kExtensionChars = 4;
constexpr const char* kMapsFolder = "maps";
constexpr const char* kAddonMapsFolder = "mapstyles";
constexpr const char* kGuiSheet = "guistyles.stb";

// Limits rather than wraps: a length scaled to 150 becomes 127, where a bare cast would turn it
// into -106.
int8_t ToSignedByte(int32_t value) {
    if (value > INT8_MAX) return INT8_MAX;
    if (value < INT8_MIN) return INT8_MIN;
    return static_cast<int8_t>(value);
}

// A base name may only name a file within the sheet folders: no separators, no drive, no parent.
bool IsPlainBaseName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strpbrk(name, "\\/:") != nullptr) return false;
    return std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

// The folder as the settings name it, with its trailing separator; empty when the setting is absent.
std::string Directory(ConfigStore* store, const char* name) {
    char folder[kPathBytes] = {};
    if (store->GetDirectory(name, folder, sizeof folder, true) != 1) return std::string();
    return folder;
}

// An empty folder also gets a separator, so callers that want to skip an absent folder have to
// test for it beforehand.
std::string WithSeparator(std::string folder) {
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    return folder;
}

CFileStream* OpenSheet(const std::string& path) {
    if (path.size() >= kPathBytes) return nullptr; // a cut path would name another file
    return File_OpenA(path.c_str(), kOpenRead, kKindBinary);
}

} // namespace

// Record and style hold the same three groups in a different order: the record has font, pen,
// brush, the style pen, brush, font. The three copies together fill all of the hashed bytes. The
// image name is not copied, so the style must not outlive the table that owns the record.
void StyleEntry::ToDrawStyle(DrawStyle* out) const {
    uint8_t style[DrawStyle::kHashedBytes];
    std::memcpy(style + DrawStyle::kPenBytes, bytes + kPen, DrawStyle::kBrushBytes - DrawStyle::kPenBytes);
    std::memcpy(style + DrawStyle::kBrushBytes, bytes + kBrush, DrawStyle::kFontBytes - DrawStyle::kBrushBytes);
    std::memcpy(style + DrawStyle::kFontBytes, bytes + kFont, DrawStyle::kHashedBytes - DrawStyle::kFontBytes);
    out->FromBytes(style);
    out->imageName = reinterpret_cast<const char*>(bytes + kImageName);
}

void StyleEntry::FromDrawStyle(const DrawStyle& style) {
    uint8_t in[DrawStyle::kHashedBytes];
    style.ToBytes(in);
    std::memcpy(bytes + kPen, in + DrawStyle::kPenBytes, DrawStyle::kBrushBytes - DrawStyle::kPenBytes);
    std::memcpy(bytes + kBrush, in + DrawStyle::kBrushBytes, DrawStyle::kFontBytes - DrawStyle::kBrushBytes);
    std::memcpy(bytes + kFont, in + DrawStyle::kFontBytes, DrawStyle::kHashedBytes - DrawStyle::kFontBytes);
}

// The field may be full and have no terminator, so Name() has to be used together with this
// length.
size_t StyleEntry::NameLength() const {
    const void* end = std::memchr(bytes, 0, kNameBytes);
    return end ? size_t(static_cast<const uint8_t*>(end) - bytes) : kNameBytes;
}

StyleScaling StyleScaling::FromSurfaceMgr() {
    StyleScaling scaling;
    if (CQorSurfaceMgr* mgr = GetSurfaceMgr()) {
        scaling.info = mgr->GetDisplayInfo(false);
        scaling.stretchAxis = mgr->StretchAxis();
    }
    return scaling;
}

// Changes the record in place and keeps no mark of it, so it must run once per record; a second
// run would scale the scaled lengths again.
void StyleScaling::Apply(StyleEntry* entry) const {
    uint8_t* b = entry->bytes;
    // A negative size comes only from a damaged sheet: no text.
    const int8_t fontSize = int8_t(b[StyleEntry::kFontSize]);
    b[StyleEntry::kFontSize] = fontSize < 0 ? 0 : uint8_t(ToSignedByte(ScaleLength(info, fontSize, false)));
    b[StyleEntry::kLineWidth] = uint8_t(ToSignedByte(ScaleLength(info, int8_t(b[StyleEntry::kLineWidth]), true)));
    const int8_t radius = int8_t(b[StyleEntry::kCornerRadius]);
    if (info.stretch && radius != 0) {
        // Axis 1 means the vertical factor is the smaller, so the flag is false and the radius
        // follows the vertical; any other axis takes the horizontal. Using the smaller one keeps
        // corners from growing too large for the tighter direction.
        b[StyleEntry::kCornerRadius] = uint8_t(ToSignedByte(ScaleLength(info, radius, stretchAxis != 1)));
    }
}

StyleTable* StyleTable::Load(const char* baseName) {
    return Load(baseName, StyleScaling::FromSurfaceMgr());
}

StyleTable* StyleTable::Load(const char* baseName, const StyleScaling& scaling) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !IsPlainBaseName(baseName)) return nullptr;
    const std::string file = std::string(baseName) + kExtension;
    CFileStream* stream = OpenSheet(WithSeparator(Directory(store, "RuntimeDir") + kMapsFolder) + file);
    if (stream == nullptr) {
        // The skin folder is tried only when the maps folder has no such sheet. An absent setting
        // ends the search, as the bare file name would otherwise be opened.
        const std::string skin = Directory(store, "SkinDir");
        if (!skin.empty()) stream = OpenSheet(skin + file);
    }
    if (stream == nullptr) return nullptr;
    // The table is built in place on a raw block, which is why Release runs the destructor by hand
    // and then frees the block.
    void* block = CHeap::AllocOrFallback(sizeof(StyleTable), nullptr, true, false);
    StyleTable* table = block ? new (block) StyleTable : nullptr;
    if (table != nullptr) {
        table->m_name.AssignNarrow(baseName);
        table->ReadRecords(stream, scaling);
    }
    // Reached whether or not the table could be made, so the stream is closed on both ways out.
    File_Close(stream);
    return table;
}

StyleTable* StyleTable::FromBytes(const char* baseName, const uint8_t* data, size_t size,
                                  const StyleScaling& scaling) {
    void* block = CHeap::AllocOrFallback(sizeof(StyleTable), nullptr, true, false);
    if (block == nullptr) return nullptr;
    StyleTable* table = new (block) StyleTable;
    table->m_name.AssignNarrow(baseName ? baseName : "");
    // A buffer shorter than a header fills only the front of it; the rest stays zero and the table
    // has no entries.
    const size_t header = size < StyleSheetHeader::kBytes ? size : StyleSheetHeader::kBytes;
    if (header > 0) std::memcpy(table->m_header.bytes, data, header);
    if (size <= StyleSheetHeader::kBytes) return table;
    const size_t count = (size - StyleSheetHeader::kBytes) / StyleEntry::kBytes;
    if (count == 0 || count > UINT32_MAX / kSlotBytes) return table;
    table->m_records = static_cast<uint8_t*>(CHeap::AllocOrFallback(count * kSlotBytes, nullptr, true, false));
    if (table->m_records == nullptr) return table;
    std::memcpy(table->m_records, data + StyleSheetHeader::kBytes, count * StyleEntry::kBytes);
    table->TakeRecords(uint32_t(count), scaling);
    return table;
}

void StyleTable::ReadRecords(CFileStream* stream, const StyleScaling& scaling) {
    const int64_t size = File_GetSize(stream);
    if (File_Read(stream, m_header.bytes, StyleSheetHeader::kBytes, 1) != StyleSheetHeader::kBytes) return;
    if (size <= int64_t(StyleSheetHeader::kBytes)) return;
    // The division drops a partial last record: 900 bytes leave 388 after the header, which is 3
    // records and 64 bytes unused.
    const uint64_t count = uint64_t(size - int64_t(StyleSheetHeader::kBytes)) / StyleEntry::kBytes;
    // The limit is set by the larger slot size, so both the slot buffer's size and the byte count
    // read below fit in 32 bits.
    if (count == 0 || count > UINT32_MAX / kSlotBytes) return;
    m_records = static_cast<uint8_t*>(CHeap::AllocOrFallback(size_t(count) * kSlotBytes, nullptr, true, false));
    if (m_records == nullptr) return;
    const uint32_t bytes = uint32_t(count * StyleEntry::kBytes);
    if (File_Read(stream, m_records, bytes, 1) != bytes) {
        ProgramFree(m_records);
        m_records = nullptr;
        return;
    }
    TakeRecords(uint32_t(count), scaling);
}

void StyleTable::TakeRecords(uint32_t count, const StyleScaling& scaling) {
    // From the last record back, so that no record is overwritten before it has moved.
    for (uint32_t i = count; i-- > 0;) {
        uint8_t* slot = m_records + size_t(i) * kSlotBytes;
        // Source and slot overlap, hence memmove: record 1 goes from byte 108 to byte 112. Going
        // forward, it would end at byte 219 and overwrite the start of record 2 at byte 216.
        std::memmove(slot, m_records + size_t(i) * StyleEntry::kBytes, StyleEntry::kBytes);
        std::memset(slot + StyleEntry::kBytes, 0, kSlotBytes - StyleEntry::kBytes);
    }
    // Without room for the pointers the records are of no use, so they are freed and the table
    // stays valid but empty.
    if (!m_entries.SetCapacity(count)) {
        ProgramFree(m_records);
        m_records = nullptr;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto* entry = reinterpret_cast<StyleEntry*>(m_records + size_t(i) * kSlotBytes);
        scaling.Apply(entry);
        m_entries.Append(entry);
    }
}

StyleTable::~StyleTable() {
    // The entries point into m_records, so they are dropped before the buffer is.
    m_entries.ResetStorage();
    ProgramFree(m_records);
}

// An empty table gives null even for -1. The sign is tested before the cast, which would otherwise
// turn other negatives into huge indexes.
const StyleEntry* StyleTable::GetEntry(int32_t n) const {
    if (n == -1) n = 0;
    if (n < 0 || uint32_t(n) >= m_entries.Count()) return nullptr;
    return m_entries[uint32_t(n)];
}

void StyleTable::AddRef() {
    m_refs.Add();
}

void StyleTable::Release() {
    // Drop has let go of its lock by the time it returns, so the lock is not held while the
    // destructor takes it down with the table.
    if (!m_refs.Drop()) return;
    this->~StyleTable();
    ProgramFree(this);
}

// Two buckets per entry and one more keeps the count above zero for an empty table: 40 entries get
// 81 buckets. A constructor cannot return failure, so m_ready carries it to Create.
StyleIndex::StyleIndex(const StyleTable& table) : m_names(2 * table.EntryCount() + 1) {
    if (m_names.AllocBuckets() == nullptr) return;
    m_ready = true;
    for (uint32_t i = 0; i < table.EntryCount(); ++i) {
        const StyleEntry* entry = table.GetEntry(int32_t(i));
        CWideString name;
        name.AssignNarrow(entry->Name(), int32_t(entry->NameLength()));
        m_names.Insert(name, i); // a name already present keeps its first entry
    }
}

StyleIndex* StyleIndex::Create(const StyleTable& table) {
    StyleIndex* index = HeapNew<StyleIndex>(table);
    if (index != nullptr && !index->m_ready) {
        HeapDelete(index);
        return nullptr;
    }
    return index;
}

// A missing name gives -1, which StyleTable::GetEntry reads as entry 0. Test the result first
// where a missing style must not become the first one.
int32_t StyleIndex::Find(const CWideString& name) const {
    const StrHashMap::Node* node = m_names.Find(name);
    return node ? int32_t(node->value) : -1;
}

int32_t StyleIndex::FindNarrow(const char* name) const {
    CWideString wide;
    wide.AssignNarrow(name ? name : "");
    return Find(wide);
}

void StyleIndex::AddRef() {
    m_refs.Add();
}

void StyleIndex::Release() {
    if (m_refs.Drop()) HeapDelete(this);
}

void ListMapStyles(CDynArray<StyleSheetHeader>* list) {
    ConfigStore* store = GetConfigStore();
    if (list == nullptr || store == nullptr) return;
    CWideString suffix, leaveOut;
    suffix.AssignNarrow(kExtension);
    leaveOut.AssignNarrow(kGuiSheet);
    std::string folders[2];
    // Each value is the number of names found once that folder is done, so it tells which folder a
    // name came from. With 3 sheets in the first and 2 in the second, index 3 is not below 3 and
    // belongs to the second. This relies on the second search adding to the same list.
    uint32_t ends[2] = {};
    OwnedPtrArray<CWideString> names;
    folders[0] = Directory(store, "RuntimeDir") + kMapsFolder;
    const std::string addon = Directory(store, "GlobalAddonDir");
    if (!addon.empty()) folders[1] = addon + kAddonMapsFolder;
    for (int f = 0; f < 2; ++f) {
        if (!folders[f].empty()) {
            CWideString folder;
            folder.AssignNarrow(folders[f].c_str());
            File_FindFiles(folder, suffix, leaveOut, names, nullptr, kFindFiles, nullptr);
        }
        ends[f] = names.Count();
    }
    for (uint32_t i = 0; i < names.Count(); ++i) {
        // Each sheet is read from the folder it was listed in.
        const std::string& folder = folders[i < ends[0] ? 0 : 1];
        const std::string name = names.GetAt(i)->GetNarrowText();
        CFileStream* stream = OpenSheet(WithSeparator(folder) + name);
        if (stream == nullptr) continue;
        StyleSheetHeader header = {};
        const bool whole = File_Read(stream, header.bytes, StyleSheetHeader::kBytes, 1) == StyleSheetHeader::kBytes;
        File_Close(stream);
        if (!whole) continue;
        const size_t stem = name.size() > kExtensionChars ? name.size() - kExtensionChars : 0;
        // The name field runs from byte 448 to the header's end, 64 bytes, of which 63 may hold
        // text. Clearing all 64 first removes what the file had there and leaves a terminator even
        // after a cut name; "day.stb" is stored as "day".
        constexpr size_t kRoom = StyleSheetHeader::kBytes - StyleSheetHeader::kNameOffset - 1;
        const size_t copied = stem < kRoom ? stem : kRoom;
        std::memset(header.bytes + StyleSheetHeader::kNameOffset, 0, kRoom + 1);
        std::memcpy(header.bytes + StyleSheetHeader::kNameOffset, name.data(), copied);
        list->Append(header);
    }
}
