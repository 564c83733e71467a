/*
 * Moves a set's description between memory and the two files in its folder. The binary file goes
 * through one fixed 281-byte buffer addressed by offset, while the text file is edited in memory
 * as a whole so that unknown lines survive. Both writers hand the finished content to
 * ConfigFileIo::Replace. Paths are made by plain joining, so SetDirectory must have put the
 * separator at the end of the directory before a read or write.
 */
#include "poi/POISetFiles.h"

#include <cstring>

#include "config/ConfigFileIo.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/TextCompare.h"
#include "poi/POIRecordBytes.h"
#include "poi/POISetInfo.h"
#include "poi/POIWordRecord.h"

namespace {

// 4 + 4 + 4 + 3 flags + 4 + 2 = 21, and the 260 name bytes after it end exactly at 281.
constexpr uint32_t kNameOffset = 21;
constexpr int32_t kVersionValueBytes = 128; // 127 characters and the terminator
// Index i means the same text here, in kWideKeys, and in the field and value arrays below, so all
// four must keep one order.
constexpr const char* kKeys[4] = {"Product Name:", "Data Version:", "Data Format:", "Grid Data:"};
constexpr const char16_t* kWideKeys[4] = {u"Product Name:", u"Data Version:", u"Data Format:", u"Grid Data:"};

CWideString FileIn(const CWideString& directory, const char* name) {
    CWideString path = directory;
    CWideString n;
    n.AssignNarrow(name);
    path.Append(n);
    return path;
}

} // namespace

void POISetInfo::SetDirectory(const CWideString& folder) {
    directory = folder;
    if (!directory.IsEmpty()) {
        // An empty folder stays empty, since there is no last character to look at; "C:\a" becomes
        // "C:\a\" and "C:/a/" is kept.
        const char16_t last = directory.GetBuffer()[directory.GetLength() - 1];
        if (last != u'\\' && last != u'/') directory.Append(u"\\");
    }
}

bool POISetInfo::ReadSetFile() {
    CFileSystem* fs = GetFileSystem();
    const CWideString path = FileIn(directory, kPOISetFileName);
    if (fs == nullptr || !fs->IsFile(path.GetBuffer())) return false;
    CFileStream* stream = File_Open(path, kOpenRead, kKindBinary);
    if (stream == nullptr) return false;
    uint8_t bytes[kPOISetFileBytes] = {};
    const uint32_t got = File_Read(stream, bytes, kPOISetFileBytes, 1);
    File_Close(stream);
    // Checked before the first member is assigned, so a refused file leaves the description as it
    // was.
    if (got < 4 || poibytes::U32(bytes) != kPOISetFileVersion) return false;
    // A file cut short reads its missing bytes as zeros.
    kind = poibytes::U32(bytes + 4);
    type = int32_t(poibytes::U32(bytes + 8));
    auxFlag = bytes[12];
    editable = bytes[13];
    ovdEnabled = bytes[14];
    storedValue = poibytes::U32(bytes + 15);
    keyCategory = poibytes::U16(bytes + 19);
    const char* name = reinterpret_cast<const char*>(bytes + kNameOffset);
    // The length is bounded because a full name field may hold no terminator; at most 259 bytes
    // are taken.
    displayName.AssignNarrow(name, int32_t(strnlen(name, kPOISetDisplayNameBytes)));
    return true;
}

bool POISetInfo::WriteSetFile() const {
    // Zeroing gives the NUL padding after a short name and keeps stray stack bytes out of the
    // file.
    uint8_t bytes[kPOISetFileBytes] = {};
    poibytes::Put32(bytes, kPOISetFileVersion);
    poibytes::Put32(bytes + 4, kind);
    // An unset type, -1, is stored as 0xFFFFFFFF and comes back as -1 through the cast in
    // ReadSetFile.
    poibytes::Put32(bytes + 8, uint32_t(type));
    bytes[12] = auxFlag;
    bytes[13] = editable;
    bytes[14] = ovdEnabled;
    poibytes::Put32(bytes + 15, storedValue);
    poibytes::Put16(bytes + 19, keyCategory);
    WideToNarrow(displayName.GetBuffer(), int32_t(displayName.GetLength()),
                 reinterpret_cast<char*>(bytes + kNameOffset), int32_t(kPOISetDisplayNameBytes + 1));
    const CWideString path = FileIn(directory, kPOISetFileName);
    return ConfigFileIo::Replace(path.GetNarrowText(), reinterpret_cast<const char*>(bytes), kPOISetFileBytes) != 0;
}

void POISetInfo::ReadVersionFile() {
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    CWideString* fields[4] = {&productName, &dataVersion, &dataFormat, &gridData};
    if (info == nullptr) return;
    const char* folder = directory.GetNarrowText();
    for (int i = 0; i < 4; ++i) {
        char value[kVersionValueBytes] = "";
        // A key that is not found leaves its field with the text it had before the call.
        if (info->ReadVersionFile(folder ? folder : "", kPOIVersionFileName, kKeys[i], value, kVersionValueBytes,
                                  i == 0))
            fields[i]->AssignNarrow(value);
    }
}

void POISetInfo_ReplaceLine(CWideString& text, const char16_t* key, const CWideString& value) {
    CWideString line;
    line.Assign(key);
    line.Append(u" ");
    line.Append(value);
    line.Append(u"\n");
    const int32_t at = text.Find(key);
    if (at < 0) {
        text = CWideString::Concat(line, text);
        return;
    }
    CWideString result = text.Mid(0, at);
    result.Append(line);
    // Searched from the key, not from the start. If the key's line is the last and has no line
    // feed, nothing follows it and the new line ends the text.
    const int32_t end = text.Find(u"\n", at);
    if (end >= 0) result.Append(text.Mid(end + 1));
    text = result;
}

bool POISetInfo::WriteVersionFile() const {
    const CWideString path = FileIn(directory, kPOIVersionFileName);
    CWideString text;
    CFileSystem* fs = File_GetFileSystem();
    if (fs && fs->IsFile(path.GetBuffer())) {
        uint8_t* bytes = nullptr;
        size_t size = 0;
        const int read = fs->ReadWholeFile(path.GetBuffer(), &bytes, &size);
        if (read == CFileSystem::kFileRead) text.AssignNarrow(reinterpret_cast<const char*>(bytes), int32_t(size));
        ProgramFree(bytes);
        // Its other lines would be lost: a file that is there but cannot be read is not replaced.
        if (read != CFileSystem::kFileRead) return false;
    }
    const CWideString values[4] = {productName, dataVersion, dataFormat, gridData};
    // Missing lines go in front, so working backwards leaves "Product Name:" first and "Grid
    // Data:" last in a new file.
    for (int i = 3; i >= 0; --i)
        POISetInfo_ReplaceLine(text, kWideKeys[i], values[i]);
    const char* narrow = text.GetNarrowText();
    return ConfigFileIo::Replace(path.GetNarrowText(), narrow ? narrow : "", narrow ? std::strlen(narrow) : 0) != 0;
}

// The key is the first two bytes after upper-casing, high byte first: "ab" gives 0x4142 and "a"
// gives 0x4100. These are bytes, not characters, so a two-byte UTF-8 letter fills the key alone.
uint32_t POINameKey(const char* text) {
    if (text == nullptr || text[0] == 0) return 0;
    char upper[16] = {};
    std::strncpy(upper, text, sizeof upper - 1);
    Utf8MakeUpper(upper, int32_t(sizeof upper), 2);
    const uint8_t b0 = uint8_t(upper[0]), b1 = uint8_t(upper[1]);
    return b1 ? (uint32_t(b0) << 8) + b1 : uint32_t(b0) << 8;
}
