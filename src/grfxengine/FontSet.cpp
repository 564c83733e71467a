#include "grfxengine/FontSet.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SYSTEM_H

#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr const char* kDefaultSkinDir = "\\program files\\trovela\\";
constexpr const char* kChineseFont = "trovela Chinese.cia";
constexpr const char* kRegularFont = "trovela.cia";
constexpr const char* kBoldFont = "trovela bold.cia";
constexpr const char* kFontList = "fontpath.txt";
constexpr const char* kHeapTag = "FreeType";
// The font list names two paths in its first lines; anything longer than this is no list of ours.
constexpr uint64_t kFontListMaxBytes = 64 * 1024;

void* FtAlloc(FT_Memory, long size) {
    return size > 0 ? CHeap::AllocOrFallback(size_t(size), kHeapTag, true, false) : nullptr;
}
void FtFree(FT_Memory, void* block) { CHeap::FreeAny(block); }
void* FtRealloc(FT_Memory, long, long newSize, void* block) {
    return CHeap::Realloc(block, size_t(newSize), kHeapTag, true, false);
}

// A FreeType stream over one of the program's file streams: every read seeks first, so FreeType may
// jump about the file as it likes. The record owns the file stream; FreeType's close frees both, on
// a failed open too.
struct FileStreamRec {
    FT_StreamRec stream;
    CFileStream* file;
};

unsigned long StreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    auto* rec = reinterpret_cast<FileStreamRec*>(stream);
    if (rec->file->Seek(int64_t(offset), kSeekStart) != 0) return count == 0 ? 1 : 0;
    // A seek alone (count 0) answers 0 for success.
    if (count == 0) return 0;
    return rec->file->Read(buffer, uint32_t(count), 1);
}

void StreamClose(FT_Stream stream) {
    auto* rec = reinterpret_cast<FileStreamRec*>(stream);
    HeapDelete(rec->file);
    ProgramFree(rec);
}

// The directory and the name in one 260-byte buffer: trailing blanks of a directory without a
// separator at its end go and a backslash follows while there is room for it, then the name, all cut
// at 259 characters.
void ComposePath(const char* directory, const char* name, char* out) {
    size_t n = 0;
    for (; directory && directory[n] && n < FontSet::kPathBytes - 1; ++n) out[n] = directory[n];
    const bool separated = n > 0 && (out[n - 1] == '\\' || out[n - 1] == '/');
    if (n > 0 && !separated)
        while (n > 0 && out[n - 1] == ' ') --n;
    // A directory that ends in a separator already (the skin directory always does) gets no second.
    if (!separated && n < FontSet::kPathBytes - 2) out[n++] = '\\';
    for (size_t i = 0; name && name[i] && n < FontSet::kPathBytes - 1; ++i) out[n++] = name[i];
    out[n] = 0;
}

bool ReadDirectory(const char* key, char* out, bool separator) {
    out[0] = 0;
    ConfigStore* store = GetConfigStore();
    return store && store->GetDirectory(key, out, FontSet::kPathBytes, separator) == 1 && out[0] != 0;
}

void ShowMissingFont(const char* path) {
    CWideString text;
    text.AssignNarrow("Unable to find font: ");
    CWideString wide;
    wide.AssignNarrow(path);
    text.Append(wide);
    DQorUtil::Instance().ShowMessageBox(text.GetBuffer(), true, FontSet::kFatalCaption, FontSet::kFatalIcon,
                                        true);
}

} // namespace

FontSet::FontSet(int32_t key) : m_key(key) {
    m_memory = static_cast<FT_Memory>(AllocBlock(sizeof(FT_MemoryRec_), kHeapTag, true, false));
    if (m_memory == nullptr) return;
    m_memory->user = nullptr;
    m_memory->alloc = FtAlloc;
    m_memory->free = FtFree;
    m_memory->realloc = FtRealloc;
    if (FT_New_Library(m_memory, &m_library) != 0) {
        m_library = nullptr;
        ProgramFree(m_memory);
        m_memory = nullptr;
        return;
    }
    // The library's build decides which drivers and renderers there are (the sub-pixel renderers are
    // part of the smooth one now); it registers them all.
    FT_Add_Default_Modules(m_library);
    FT_Set_Default_Properties(m_library);
    FindFonts();
}

FontSet::~FontSet() {
    if (m_regular) FT_Done_Face(m_regular);
    if (m_bold) FT_Done_Face(m_bold);
    if (m_library) FT_Done_Library(m_library);
    ProgramFree(m_memory);
}

bool FontSet::FileExists(const char* path) const {
    CFileSystem* fs = GetFileSystem();
    return fs && fs->IsFileNarrow(path);
}

void FontSet::FindFonts() {
    char skinDir[kPathBytes];
    if (!ReadDirectory("SkinDir", skinDir, true)) std::strcpy(skinDir, kDefaultSkinDir);
    char infoDir[kPathBytes], path[kPathBytes];
    if (ReadDirectory("LRInfoDir", infoDir, false)) {
        ComposePath(infoDir, kChineseFont, path);
        if (FileExists(path)) {
            LoadFace(infoDir, kChineseFont, &m_regular);
            return;
        }
    }
    ComposePath(skinDir, kChineseFont, path);
    if (FileExists(path)) {
        LoadFace(skinDir, kChineseFont, &m_regular);
        return;
    }
    if (ApplyFontList(skinDir)) return;
    if (LoadFace(skinDir, kRegularFont, &m_regular) != 0) return;
    LoadFace(skinDir, kBoldFont, &m_bold);
}

// The list applies only when its first two lines are two existing ".ttf" files of at most 259
// characters each; anything else leaves the usual files in charge.
bool FontSet::ApplyFontList(const char* skinDir) {
    char listPath[kPathBytes];
    ComposePath(skinDir, kFontList, listPath);
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr || !fs->IsFileNarrow(listPath)) return false;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (fs->ReadWholeFileNarrow(listPath, &bytes, &size, kFontListMaxBytes) != CFileSystem::kFileRead) return false;
    char lines[2][kPathBytes];
    size_t at = 0;
    bool ok = true;
    for (auto& line : lines) {
        size_t n = 0;
        while (at < size && bytes[at] != '\n' && bytes[at] != '\r') {
            if (n == kPathBytes - 1 || bytes[at] == 0) {
                ok = false;
                break;
            }
            line[n++] = char(bytes[at++]);
        }
        line[n] = 0;
        if (!ok) break;
        if (at < size && bytes[at] == '\r') ++at;
        if (at < size && bytes[at] == '\n') ++at;
        if (std::strstr(line, ".ttf") == nullptr || !fs->IsFileNarrow(line)) ok = false;
        if (!ok) break;
    }
    ProgramFree(bytes);
    if (!ok) return false;
    FT_Face* faces[2] = {&m_regular, &m_bold};
    for (int i = 0; i < 2; ++i) {
        char drive[kPathBytes], directory[kPathBytes], name[kPathBytes], extension[kPathBytes], folder[kPathBytes];
        fs->SplitPath(lines[i], drive, kPathBytes, directory, kPathBytes, name, kPathBytes, extension, kPathBytes);
        std::strcpy(folder, drive);
        std::strncat(folder, directory, kPathBytes - 1 - std::strlen(folder));
        std::strncat(name, extension, kPathBytes - 1 - std::strlen(name));
        LoadFace(folder, name, faces[i]);
    }
    return true;
}

int FontSet::LoadFace(const char* directory, const char* name, FT_Face* out) {
    *out = nullptr;
    char path[kPathBytes];
    ComposePath(directory, name, path);
    if (m_library == nullptr) return FT_Err_Invalid_Library_Handle;
    int error = FT_Err_Cannot_Open_Resource;
    CFileSystem* fs = GetFileSystem();
    CFileStream* file = fs ? fs->OpenFileA(path, kOpenRead, kKindBinary, 0, nullptr) : nullptr;
    auto* rec = file ? static_cast<FileStreamRec*>(AllocZeroed(1, sizeof(FileStreamRec))) : nullptr;
    if (file && rec == nullptr) HeapDelete(file);
    int64_t size = -1;
    if (rec) {
        rec->file = file;
        if (file->Seek(0, kSeekEnd) == 0) size = file->Tell();
        if (size < 0 || size > int64_t(0x7FFFFFFF)) {
            StreamClose(&rec->stream);
            rec = nullptr;
        }
    }
    if (rec) {
        rec->stream.size = static_cast<unsigned long>(size);
        rec->stream.pos = 0;
        rec->stream.read = StreamRead;
        rec->stream.close = StreamClose;
        FT_Open_Args args = {};
        args.flags = FT_OPEN_STREAM;
        args.stream = &rec->stream;
        error = FT_Open_Face(m_library, &args, 0, out);
        if (error != 0) *out = nullptr;
    }
    if (error != 0) {
        ShowMissingFont(path);
        return error;
    }
    FT_Set_Pixel_Sizes(*out, 12, 12);
    FT_Select_Charmap(*out, FT_ENCODING_UNICODE);
    (out == &m_bold ? m_boldSize : m_regularSize) = 12;
    return 0;
}

int FontSet::SetFaceSize(FT_Face face, int32_t size) {
    if (face == nullptr) return FT_Err_Invalid_Face_Handle;
    if (size <= 0) return FT_Err_Invalid_Pixel_Size;
    int32_t& current = face == m_bold ? m_boldSize : m_regularSize;
    if (current == size) return 0;
    const int error = FT_Set_Pixel_Sizes(face, FT_UInt(size), FT_UInt(size));
    current = error == 0 ? size : 0;
    return error;
}
