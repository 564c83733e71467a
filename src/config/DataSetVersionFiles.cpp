// The version files of data sets and content packages: "version.dat" and files of its kind.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "config/DataSetLocator.h"
#include "dqorutil/FileFunctions.h"

namespace {

// The keys by index; a line that begins with one carries its value.
constexpr const char* kKeys[VersionFileRecord::kValueCount] = {
    "Product Name:", "Data Version:", "Data Format:", "Grid Data:"};
// Only the first lines of a file are examined, each through a line buffer of this size.
constexpr int kLinesExamined = 4;
constexpr uint32_t kLineBytes = 255;
constexpr size_t kVersionPathBytes = 1024;
// Config_GetVersionField reads into a buffer of this size.
constexpr int32_t kFieldBytes = 255;

// Compares only the length of the known key and ignores letter case, so the same function serves a
// whole file line and a bare key name. Gives -1 when no key matches.
int KeyIndex(const char* text) {
    for (int k = 0; k < VersionFileRecord::kValueCount; ++k)
        if (strncasecmp(text, kKeys[k], std::strlen(kKeys[k])) == 0) return k;
    return -1;
}

// The text between leading and trailing white space, cut in place.
char* Trim(char* text) {
    // The cast to unsigned char is needed because isspace is undefined for negative values, which
    // bytes above 0x7F would be where char is signed.
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1])))
        text[--n] = 0;
    return text;
}

} // namespace

// Compares the joined folder and file name, so the folder must carry its trailing separator just
// as the cached one does; ReadVersionFile sees to that. The index is written only on a hit.
VersionFileRecord* DataSetInfo::FindVersionRecord(const CWideString& folder, const CWideString& fileName,
                                                  uint32_t* index) const {
    CWideString wanted = CWideString::Concat(folder, fileName);
    for (uint32_t i = 0; i < m_versionCache.Count(); ++i) {
        VersionFileRecord* record = m_versionCache.GetAt(i);
        if (record == nullptr) continue;
        CWideString path = CWideString::Concat(record->folder, record->fileName);
        if (path.GetLength() != wanted.GetLength() || path.Compare(wanted, false) != 0) continue;
        if (index) *index = i;
        return record;
    }
    return nullptr;
}

// Reads all known keys of a file in one go, so later questions about other keys need no file
// access. A failed load is not cached, and the next call tries the file again. Keys that the
// examined lines lack stay empty, and when a key occurs twice the later line wins.
VersionFileRecord* DataSetInfo::LoadVersionRecord(const char* path, const CWideString& folder,
                                                  const CWideString& fileName) {
    if (!datasetlocator::IsPlainFile(path)) return nullptr;
    CFileStream* stream = File_OpenA(path, kOpenRead, kKindText);
    if (stream == nullptr) return nullptr;
    VersionFileRecord* record = HeapNew<VersionFileRecord>();
    if (record == nullptr) {
        File_Close(stream);
        return nullptr;
    }
    record->folder = folder;
    record->fileName = fileName;
    char line[kLineBytes];
    for (int n = 0; n < kLinesExamined && File_ReadLine(stream, line, sizeof line); ++n) {
        int k = KeyIndex(line);
        // The value starts right after the key: "Data Version: 12 " gives "12".
        if (k >= 0) record->values[k].AssignNarrow(Trim(line + std::strlen(kKeys[k])));
    }
    File_Close(stream);
    // The cache holds the record once the append succeeds; after a failure it is still ours and
    // has to be deleted here.
    if (m_versionCache.Append(record) == CPtrArray::kFailed) {
        HeapDelete(record);
        return nullptr;
    }
    return record;
}

// Answers from the cache, or from the file when there is no record or reload is set. True means
// that the file was read and the key is known, not that the value is present: a key missing from
// the file gives true and an empty out. On false, out is left untouched, so callers clear it
// themselves.
bool DataSetInfo::ReadVersionFile(const char* folder, const char* fileName, const char* key, char* out,
                                  int32_t outSize, bool reload) {
    if (folder == nullptr || fileName == nullptr || key == nullptr || out == nullptr || outSize < 1)
        return false;
    char path[kVersionPathBytes];
    if (!datasetlocator::JoinPath(path, sizeof path, folder, fileName)) return false;
    CWideString wideFolder;
    wideFolder.AssignNarrow(folder);
    // Follows the rule JoinPath uses for path, so "a" and "a\" lead to the same cache record.
    if (!datasetlocator::EndsInSeparator(folder)) wideFolder.Append(u"\\");
    CWideString wideName;
    wideName.AssignNarrow(fileName);

    uint32_t index = 0;
    VersionFileRecord* record = FindVersionRecord(wideFolder, wideName, &index);
    // The old record goes before the file is read, so if the file has since disappeared the call
    // fails instead of returning the old value.
    if (record && reload) {
        m_versionCache.RemoveAt(index);
        record = nullptr;
    }
    if (record == nullptr) record = LoadVersionRecord(path, wideFolder, wideName);
    if (record == nullptr) return false;
    int k = KeyIndex(key);
    if (k < 0) return false;
    // A value that does not fit is cut to outSize - 1 characters and still counts as success.
    std::snprintf(out, size_t(outSize), "%s", record->values[k].GetNarrowText());
    out[outSize - 1] = 0;
    return true;
}

// Takes a cached value when there is one, so a file changed on disk shows up only after some other
// call has reloaded it. out is emptied before folder is read, so the two must be different
// strings; it stays empty on failure.
void Config_GetVersionField(CWideString& out, const CWideString& folder, const char* key) {
    out.Release();
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    char value[kFieldBytes];
    if (info && info->ReadVersionFile(folder.GetNarrowText(), DataSetInfo::kVersionFileName, key, value,
                                      sizeof value, false))
        out.AssignNarrow(value);
}
