#include "config/CfgTree.h"

#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigFileIo.h"
#include "config/ConfigServices.h"
#include "dqorutil/CHeap.h"

namespace {

// A first path component (a file name) holds at most this many bytes.
constexpr size_t kFileNameBytes = 255;
// The quotes and "=" of a text key line, and the first byte of its text.
constexpr size_t kTextLineOverhead = 5;
constexpr const char* kCfgExtension = ".cfg";
constexpr const char* kStyExtension = ".sty";
// The fallback folder of ".cfg" files below the configuration directory.
constexpr const char* kMapsFolder = "maps\\";
// The folder of style files below the global add-on folder.
constexpr const char* kMapStylesFolder = "mapstyles\\";
// Bytes a text value cannot hold: each would end the value or the line early and make the rest read
// back as other keys or sections.
constexpr const char* kBytesTextsCannotHold = "\r\n\"=";

std::atomic<CfgTree::StyleFolderFn> g_styleFolders{nullptr};

int Compare(const char* a, const char* b) {
    return ConfigServices::CompareNoCase(a, b);
}

// Copies at most size - 1 bytes and terminates; true when nothing was cut.
bool CopyCut(char* out, size_t size, const char* text) {
    size_t n = std::strlen(text);
    bool whole = n < size;
    if (!whole) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
    return whole;
}

// The next non-empty backslash-separated component at *p, cut to size - 1 bytes; false at the end.
bool NextComponent(const char** p, char* out, size_t size) {
    const char* s = *p;
    while (*s == '\\')
        ++s;
    if (*s == 0) {
        *p = s;
        return false;
    }
    size_t n = 0;
    for (; *s && *s != '\\'; ++s) {
        if (n + 1 < size) out[n++] = *s;
    }
    out[n] = 0;
    *p = s;
    return true;
}

// The file name of a path: leading blanks and backslashes skipped, up to the next backslash.
void FirstComponent(const char* path, char* out, size_t size) {
    while (*path == ' ' || *path == '\\')
        ++path;
    size_t n = 0;
    for (; *path && *path != '\\' && n + 1 < size; ++path)
        out[n++] = *path;
    out[n] = 0;
}

void LowerAscii(char* s) {
    for (; *s; ++s)
        *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

bool JoinPath(char* out, size_t size, const char* folder, const char* sub, const char* name,
              const char* ext) {
    const char* sep = "";
    size_t n = std::strlen(folder);
    if (n > 0 && folder[n - 1] != '/' && folder[n - 1] != '\\') sep = "\\";
    int w = std::snprintf(out, size, "%s%s%s%s%s", folder, sep, sub, name, ext);
    return w > 0 && static_cast<size_t>(w) < size;
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r' || c == 0;
}

// An integer value as "%li" reads it into 32 bits, by one rule for decimal, hexadecimal and octal: text
// beyond what 32 bits hold gives the limit on its side, as the standard conversion's range error does.
// Values up to 0xFFFFFFFF keep their bit pattern: that is how the writer shows a negative integer in
// hexadecimal (-1 as 0xffffffff), and identifiers above 0x7FFFFFFF are written so.
int32_t ReadInteger(const char* text) {
    // Saturates beyond 64 bits, which the limits below then take.
    const long long value = std::strtoll(text, nullptr, 0);
    if (value > static_cast<long long>(UINT32_MAX)) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

} // namespace

// ---- arena ----

int CfgNodeArena::AddBlock(size_t bytes) {
    Block b{static_cast<uint8_t*>(AllocBlock(bytes, nullptr, true, false)), bytes, 0};
    if (b.data == nullptr) return 0;
    std::memset(b.data, 0, bytes);
    if (m_blocks.Append(b) == CDynArray<Block>::kFailed) {
        ProgramFree(b.data);
        return 0;
    }
    m_current = static_cast<int32_t>(m_blocks.Count() - 1);
    return 1;
}

void* CfgNodeArena::Take(size_t bytes) {
    if (m_current < 0) return nullptr;
    Block& b = m_blocks[static_cast<uint32_t>(m_current)];
    if (b.size - b.used < bytes) return nullptr;
    void* p = b.data + b.used;
    b.used += bytes;
    return p;
}

void CfgNodeArena::Clear() {
    for (uint32_t i = 0; i < m_blocks.Count(); ++i)
        ProgramFree(m_blocks[i].data);
    m_blocks.SetCount(0);
    m_current = -1;
}

// ---- tree: nodes ----

bool CfgTree::CanHoldText(const char* text) {
    return text == nullptr || text[std::strcspn(text, kBytesTextsCannotHold)] == 0;
}

void CfgTree::SetStyleFolderSource(StyleFolderFn source) {
    g_styleFolders.store(source, std::memory_order_release);
}

CfgTree::CfgTree(const char* configDirectory) {
    m_configDirectory = StrDup(configDirectory ? configDirectory : "");
}

namespace {

// One block holding a node and its name, from the arena or, when the arena has no room, from the heap
// (zero-filled there as the arena's blocks are). onHeap tells the caller who must free it.
template <class Node> Node* NewNamedNode(CfgNodeArena& arena, const char* name, bool* onHeap) {
    size_t nameBytes = std::strlen(name) + 1;
    size_t cost = CfgNodeArena::Cost(sizeof(Node)) + CfgNodeArena::Cost(nameBytes);
    void* block = arena.Take(cost);
    *onHeap = block == nullptr;
    if (*onHeap) {
        block = AllocBlock(cost, nullptr, true, false);
        if (block == nullptr) return nullptr;
        std::memset(block, 0, cost);
    }
    auto* node = static_cast<Node*>(block);
    node->name = static_cast<char*>(block) + CfgNodeArena::Cost(sizeof(Node));
    std::memcpy(node->name, name, nameBytes);
    return node;
}

} // namespace

CfgSection* CfgTree::NewSection(const char* name) {
    bool onHeap = false;
    CfgSection* s = NewNamedNode<CfgSection>(m_arena, name, &onHeap);
    if (s) s->heapOwned = onHeap;
    return s;
}

CfgKey* CfgTree::NewKey(const char* name) {
    bool onHeap = false;
    CfgKey* k = NewNamedNode<CfgKey>(m_arena, name, &onHeap);
    if (k) k->nodeOwned = onHeap;
    return k;
}

char* CfgTree::NewText(const char* text, bool* owned) {
    size_t bytes = std::strlen(text) + 1;
    auto* p = static_cast<char*>(m_arena.Take(CfgNodeArena::Cost(bytes)));
    *owned = p == nullptr;
    if (p == nullptr) p = static_cast<char*>(AllocBlock(bytes, nullptr, true, false));
    if (p) std::memcpy(p, text, bytes);
    return p;
}

void CfgTree::FreeSections(CfgSection* first) {
    for (CfgSection* s = first; s;) {
        CfgSection* next = s->next;
        FreeSections(s->firstChild);
        for (CfgKey* k = s->firstKey; k;) {
            CfgKey* nextKey = k->next;
            if (k->textOwned) ProgramFree(k->text);
            if (k->nodeOwned) ProgramFree(k);
            k = nextKey;
        }
        if (s->heapOwned) ProgramFree(s);
        s = next;
    }
}

void CfgTree::Destroy() {
    FreeSections(m_root);
    m_root = nullptr;
    m_arena.Clear();
    ProgramFree(m_configDirectory);
    m_configDirectory = nullptr;
}

// ---- tree: lookup and change ----

CfgSection* CfgTree::FindTop(const char* name) const {
    for (CfgSection* s = m_root; s; s = s->next) {
        int c = Compare(name, s->name);
        if (c == 0) return s;
        if (c < 0) return nullptr;
    }
    return nullptr;
}

CfgSection* CfgTree::FindSection(const char* path) const {
    if (path == nullptr) return nullptr;
    char component[kLineBytes];
    CfgSection* list = m_root;
    CfgSection* found = nullptr;
    const char* p = path;
    while (NextComponent(&p, component, sizeof component)) {
        CfgSection* s = list;
        while (s && Compare(component, s->name) > 0)
            s = s->next;
        if (s == nullptr || Compare(component, s->name) != 0) return nullptr;
        found = s;
        list = s->firstChild;
    }
    return found;
}

CfgKey* CfgTree::FindKey(const char* path, const char* key) const {
    CfgSection* s = FindSection(path);
    if (s == nullptr || key == nullptr) return nullptr;
    for (CfgKey* k = s->firstKey; k; k = k->next) {
        int c = Compare(key, k->name);
        if (c == 0) return k;
        if (c < 0) return nullptr;
    }
    return nullptr;
}

int CfgTree::FindOrCreateSection(const char* path, CfgSection** out, bool countOnly, size_t* size) {
    if (out) *out = nullptr;
    if (path == nullptr) return 0;
    char whole[kLineBytes];
    CopyCut(whole, sizeof whole, path);
    char component[kLineBytes];
    CfgSection** list = &m_root;
    CfgSection* last = nullptr;
    bool missing = false;
    int handled = 0;
    const char* p = whole;
    while (NextComponent(&p, component, sizeof component)) {
        ++handled;
        size_t cost = CfgNodeArena::Cost(sizeof(CfgSection)) + CfgNodeArena::Cost(std::strlen(component) + 1);
        // Below a missing component in count-only mode everything is missing too.
        if (missing) {
            if (size) *size += cost;
            continue;
        }
        CfgSection* prev = nullptr;
        CfgSection* s = *list;
        while (s && Compare(component, s->name) > 0) {
            prev = s;
            s = s->next;
        }
        if (s && Compare(component, s->name) == 0) {
            last = s;
            list = &s->firstChild;
            continue;
        }
        if (size) *size += cost;
        if (countOnly) {
            missing = true;
            continue;
        }
        CfgSection* created = NewSection(component);
        if (created == nullptr) return 0;
        created->next = s;
        if (prev) {
            prev->next = created;
        } else {
            *list = created;
        }
        last = created;
        list = &created->firstChild;
    }
    if (out) *out = last;
    return handled > 0 ? 1 : 0;
}

int CfgTree::SetKey(CfgSection* section, const char* key, uint32_t typeFlags, int32_t value, const char* text,
                    bool skipIfAbsent) {
    if (section == nullptr || key == nullptr) return 0;
    CfgKey** link = &section->firstKey;
    while (*link && Compare(key, (*link)->name) > 0)
        link = &(*link)->next;
    CfgKey* k = *link;
    bool changed = false;
    if (k == nullptr || Compare(key, k->name) != 0) {
        if (skipIfAbsent) return kKeyUnchanged;
        CfgKey* created = NewKey(key);
        if (created == nullptr) return kKeyFailed;
        created->next = k;
        *link = created;
        k = created;
        changed = true;
    } else if (m_keepExistingKeys) {
        return kKeyUnchanged;
    }
    if (k->typeFlags != typeFlags) {
        k->typeFlags = typeFlags;
        changed = true;
    }
    if (k->IsInteger()) {
        if (k->intValue != value) {
            k->intValue = value;
            changed = true;
        }
        return changed ? 1 : 0;
    }
    const char* t = text ? text : "";
    if (t[0] == '\n') t = "";
    if (k->text && std::strcmp(k->text, t) == 0) return changed ? 1 : 0;
    bool owned = false;
    char* copy = NewText(t, &owned);
    // The old text stays when the new one cannot be copied.
    if (copy == nullptr) return kKeyFailed;
    if (k->textOwned) ProgramFree(k->text);
    k->text = copy;
    k->textOwned = owned;
    return kKeyChanged;
}

CfgSection* CfgTree::SectionToChange(const char* path) {
    const bool unreadable = Load(path, kFileCfg) == kLoadUnreadable;
    CfgSection* s = nullptr;
    if (!FindOrCreateSection(path, &s, false, nullptr) || s == nullptr) return nullptr;
    if (unreadable) {
        char name[kFileNameBytes];
        FirstComponent(path, name, sizeof name);
        if (CfgSection* top = FindTop(name)) top->unread = true;
    }
    return s;
}

int CfgTree::SetIntAt(const char* path, const char* key, int32_t value, uint32_t extraFlags,
                      bool skipIfAbsent) {
    CfgSection* s = SectionToChange(path);
    if (s == nullptr) return kKeyFailed;
    return SetKey(s, key, extraFlags | CfgKey::kInteger, value, nullptr, skipIfAbsent);
}

int CfgTree::SetStringAt(const char* path, const char* key, const char* text, bool skipIfAbsent) {
    CfgSection* s = SectionToChange(path);
    if (s == nullptr) return kKeyFailed;
    return SetKey(s, key, CfgKey::kText, 0, text, skipIfAbsent);
}

int CfgTree::GetStringAt(const char* path, const char* key, char* buffer, size_t size, int* found,
                         int fileType) {
    if (buffer && size) buffer[0] = 0;
    if (found) *found = 0;
    Load(path, fileType);
    CfgKey* k = FindKey(path, key);
    if (k == nullptr || !k->IsText() || k->text == nullptr) return 0;
    if (found) *found = 1;
    if (buffer && size) CopyCut(buffer, size, k->text);
    return k->text[0] ? 1 : 0;
}

int CfgTree::GetIntAt(const char* path, const char* key, int32_t* value, int fileType) {
    Load(path, fileType);
    CfgKey* k = FindKey(path, key);
    if (k == nullptr || !k->IsInteger()) return 0;
    if (value) *value = k->intValue;
    return 1;
}

// ---- reading ----

void CfgTree::ParseLine(const char* line, const char* fileName, bool countOnly, char* sectionPath,
                        CfgSection** current, size_t* total, bool* failed) {
    if (line[0] == '[') {
        const char* name = line;
        while (*name == '[' || *name == ']')
            ++name;
        size_t n = std::strcspn(name, "[]");
        // A header without a name below the file is ignored, like "[]".
        if (std::strspn(name, "\\") >= n) return;
        char header[kLineBytes];
        std::snprintf(header, sizeof header, "%s\\%.*s", fileName, static_cast<int>(n), name);
        CfgSection* s = nullptr;
        if (!FindOrCreateSection(header, &s, countOnly, total)) {
            *failed = true;
            return;
        }
        std::memcpy(sectionPath, header, kLineBytes);
        *current = s;
        return;
    }
    if (line[0] != '"' || sectionPath[0] == 0) return;

    const char* nameStart = line + 1;
    const char* nameEnd = std::strchr(nameStart, '"');
    if (nameEnd == nullptr) return;
    char key[kLineBytes];
    std::snprintf(key, sizeof key, "%.*s", static_cast<int>(nameEnd - nameStart), nameStart);
    const char* v = nameEnd + 1;
    while (*v == '=')
        ++v;

    uint32_t flags;
    int32_t value = 0;
    char text[kLineBytes];
    bool isText = *v == '"';
    if (isText) {
        if (v[1] == 0) return;
        size_t n = std::strcspn(v + 1, "\"=");
        std::snprintf(text, sizeof text, "%.*s", static_cast<int>(n), v + 1);
        flags = CfgKey::kText;
    } else if (std::isdigit(static_cast<unsigned char>(*v)) || *v == '-') {
        value = ReadInteger(v);
        flags = CfgKey::kInteger | (v[1] == 'x' || v[1] == 'X' ? CfgKey::kShowHex : 0);
    } else {
        return;
    }

    if (countOnly) {
        *total += CfgNodeArena::Cost(sizeof(CfgKey)) + CfgNodeArena::Cost(std::strlen(key) + 1);
        if (isText) *total += CfgNodeArena::Cost(std::strlen(text) + 1);
        return;
    }
    // A key that cannot be made is skipped; the rest of the file still reads.
    SetKey(*current, key, flags, value, isText ? text : nullptr, false);
}

size_t CfgTree::Parse(const char* data, size_t size, const char* fileName, bool countOnly) {
    char line[kLineBytes];
    char sectionPath[kLineBytes] = "";
    CfgSection* current = nullptr;
    size_t total = 0;
    bool failed = false;
    size_t pos = 0;
    while (pos < size && !failed) {
        size_t len = 0;
        while (pos < size && !IsLineEnd(data[pos])) {
            // The byte after the 255th is lost and the one after it is taken as the line's end, so the
            // rest of an over-long line reads as a line of its own.
            if (len == kMaxLineBytes) {
                ++pos;
                break;
            }
            line[len++] = data[pos++];
        }
        line[len] = 0;
        ++pos;
        if (len > 0) ParseLine(line, fileName, countOnly, sectionPath, &current, &total, &failed);
    }
    return failed ? 0 : total;
}

// A settings file that is there is read whole or not at all; one that cannot be read is reported, and
// the caller keeps its section unread.
static int LoadSettingsFile(const char* path, char** data, size_t* size) {
    int loaded = ConfigFileIo::LoadFile(path, data, size);
    if (loaded == ConfigFileIo::kUnreadable)
        ConfigServices::LogError(__FILE__, __LINE__, "Config file %s exists but could not be read", path);
    return loaded == ConfigFileIo::kLoaded    ? CfgTree::kLoadRead
           : loaded == ConfigFileIo::kMissing ? CfgTree::kLoadMissing
                                              : CfgTree::kLoadUnreadable;
}

// A style file counts only when it has bytes; otherwise the next folder is tried.
static bool LoadStyleFile(const char* path, char** data, size_t* size) {
    if (ConfigFileIo::LoadFile(path, data, size) == ConfigFileIo::kLoaded && *size > 0) return true;
    ProgramFree(*data);
    *data = nullptr;
    *size = 0;
    return false;
}

int CfgTree::ReadFile(const char* name, int fileType, char** data, size_t* size) const {
    char path[ConfigFileIo::kPathBytes];
    *data = nullptr;
    *size = 0;
    if (fileType != kFileSty) {
        // On a file system that tells letter case apart, the name in lower case is the file's name.
        char lower[kFileNameBytes];
        CopyCut(lower, sizeof lower, name);
        LowerAscii(lower);
        if (JoinPath(path, sizeof path, m_configDirectory, "", lower, kCfgExtension) &&
            ConfigFileIo::IsFile(path))
            return LoadSettingsFile(path, data, size);
        if (JoinPath(path, sizeof path, m_configDirectory, kMapsFolder, name, kCfgExtension) &&
            ConfigFileIo::IsFile(path))
            return LoadSettingsFile(path, data, size);
        return kLoadMissing;
    }
    if (JoinPath(path, sizeof path, m_configDirectory, "", name, kStyExtension) &&
        LoadStyleFile(path, data, size))
        return 1;
    StyleFolderFn folders = g_styleFolders.load(std::memory_order_acquire);
    if (folders == nullptr) return 1;
    for (int which : {kStyleSkinFolder, kStyleAddonFolder}) {
        char folder[ConfigFileIo::kPathBytes];
        if (!folders(which, folder, sizeof folder) || folder[0] == 0) continue;
        const char* sub = which == kStyleAddonFolder ? kMapStylesFolder : "";
        if (!JoinPath(path, sizeof path, folder, sub, name, kStyExtension)) continue;
        if (LoadStyleFile(path, data, size)) return 1;
    }
    return 1;
}

int CfgTree::BuildFromBytes(const char* name, const char* data, size_t size, int fileType) {
    if (data && size) {
        size_t need = Parse(data, size, name, true);
        if (need > 0) {
            // Without the block every node simply comes from the heap.
            m_arena.AddBlock(need);
            Parse(data, size, name, false);
            m_arena.EndBuild();
        }
    }
    // A settings file that gave no section still counts as read: lookups must not go back to the disk
    // (the user file starts empty). A style file that gave none, or exists nowhere, is looked for again
    // at its next use, since a content update may install it while the program runs.
    if (fileType != kFileSty && FindTop(name) == nullptr) FindOrCreateSection(name, nullptr, false, nullptr);
    return 1;
}

int CfgTree::Load(const char* path, int fileType) {
    if (path == nullptr) return 0;
    char name[kFileNameBytes];
    FirstComponent(path, name, sizeof name);
    if (name[0] == 0) return 0;
    CfgSection* top = FindTop(name);
    if (top && !top->unread) return kLoadRead;
    char* data = nullptr;
    size_t size = 0;
    int read = ReadFile(name, fileType, &data, &size);
    if (read == kLoadUnreadable) {
        ++m_loadsToRepeat;
        return kLoadUnreadable;
    }
    if (read == kLoadMissing && top == nullptr) return kLoadMissing;
    // Changes made while the file could not be read win over what it holds. A file gone meanwhile
    // leaves the changes alone, and nothing is lost by writing them.
    m_keepExistingKeys = top != nullptr;
    BuildFromBytes(name, data, size, fileType);
    m_keepExistingKeys = false;
    if (top) top->unread = false;
    if (FindTop(name) == nullptr) ++m_loadsToRepeat;
    ProgramFree(data);
    return kLoadRead;
}

// ---- writing ----

// One key's line without its line end; false when the key is left out. A text too long for one line is
// cut there (the closing quote may go, which the reader accepts, and the following lines stay intact);
// a number is never cut, since it would read back as another number.
static bool FormatKeyLine(const CfgKey* k, char* line, size_t size) {
    int n;
    bool mayCut = false;
    if (k->IsText()) {
        // At least one byte of the text, or the closing quote of an empty one, must fit: a bare opening
        // quote reads back as no value at all. A text the format cannot hold stays in memory only.
        if (k->text == nullptr || !CfgTree::CanHoldText(k->text) ||
            std::strlen(k->name) + kTextLineOverhead > CfgTree::kMaxLineBytes)
            return false;
        n = std::snprintf(line, size, "\"%s\"=\"%s\"", k->name, k->text);
        mayCut = true;
    } else if (k->IsInteger() && (k->typeFlags & CfgKey::kShowMask) == CfgKey::kShowHex) {
        n = std::snprintf(line, size, "\"%s\"=0x%08" PRIx32, k->name, static_cast<uint32_t>(k->intValue));
    } else if (k->IsInteger()) {
        n = std::snprintf(line, size, "\"%s\"=%" PRId32, k->name, k->intValue);
    } else {
        return false;
    }
    return n >= 0 && (mayCut || static_cast<size_t>(n) < size);
}

static bool AppendLine(CDynArray<char>& out, const char* line) {
    return out.Append(line, static_cast<uint32_t>(std::strlen(line))) != CDynArray<char>::kFailed &&
           out.Append('\n') != CDynArray<char>::kFailed;
}

void CfgTree::WriteSections(const CfgSection* first, const char* parentPath, CDynArray<char>& out, bool* ok) {
    char path[kLineBytes];
    char line[kLineBytes];
    for (const CfgSection* s = first; s && *ok; s = s->next) {
        if (parentPath[0]) {
            std::snprintf(path, sizeof path, "%s\\%s", parentPath, s->name);
        } else {
            CopyCut(path, sizeof path, s->name);
        }
        // A section without keys has no header: its subsections' headers carry the whole path.
        bool headerDone = false;
        for (const CfgKey* k = s->firstKey; k && *ok; k = k->next) {
            if (!FormatKeyLine(k, line, sizeof line)) continue;
            if (!headerDone) {
                // The path may fill a whole line; the reader does without the closing bracket.
                char header[kLineBytes + 2];
                std::snprintf(header, sizeof header, "[%s]", path);
                header[kMaxLineBytes] = 0;
                *ok = AppendLine(out, header);
                headerDone = true;
            }
            if (*ok) *ok = AppendLine(out, line);
        }
        if (headerDone && *ok) *ok = out.Append('\n') != CDynArray<char>::kFailed;
        WriteSections(s->firstChild, path, out, ok);
    }
}

int CfgTree::Serialize(const char* path, CDynArray<char>& out) const {
    out.SetCount(0);
    if (path == nullptr) return 0;
    char name[kFileNameBytes];
    FirstComponent(path, name, sizeof name);
    const CfgSection* top = FindTop(name);
    if (top == nullptr) return 0;
    bool ok = true;
    WriteSections(top->firstChild, "", out, &ok);
    return ok ? 1 : 0;
}

int CfgTree::Save(const char* path) {
    if (path == nullptr) return 0;
    char name[kFileNameBytes];
    FirstComponent(path, name, sizeof name);
    const CfgSection* top = FindTop(name);
    if (top && top->unread) {
        ConfigServices::LogError(__FILE__, __LINE__, "Config file %s not written: it could not be read",
                                 name);
        return 0;
    }
    CDynArray<char> text(kWriteGrowBy);
    if (!Serialize(path, text) || text.Count() == 0) return 0;
    LowerAscii(name);
    char target[ConfigFileIo::kPathBytes];
    if (!JoinPath(target, sizeof target, m_configDirectory, "", name, kCfgExtension)) return 0;
    return ConfigFileIo::Replace(target, text.Data(), text.Count());
}
