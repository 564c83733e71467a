/*
 * Answers declaration paths with parsed declarations, loading a document the first time a path in
 * it is asked for. FindDecl lowers the name, tries the table, and on a miss goes through
 * LoadDocument, ParseSource and ParseDocument; a Parser builds the declarations privately and
 * Register publishes them together. The worker takes the same route from DoWork with preload set,
 * then loads the images. A foreground parse first parks the worker with PausePreload, and
 * ResumePreload must be called to let it go on. Declarations and their string entries live in two
 * pools, which have to outlast them.
 */
#include "widgets/UICfgMgr.h"

#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/WideLiteral.h"
#include "widgets/ConfigHelper.h"
#include "widgets/UIGraphics.h"

namespace {

constexpr const char* kDesignSection = "Design Settings";
constexpr const char* kOverridesKey = "CfgFileOverrides";
constexpr int kPriorityClass = 2;
constexpr uint32_t kStackBytes = 8192;
constexpr const char16_t* kDefaultName = u"default";
constexpr const char16_t* kThisSection = u"this";
constexpr const char16_t* kIconKey = u"icon";
constexpr const char16_t* kBackgroundKey = u"background";
constexpr const char16_t* kSlicedKey = u"slicedimagestrip";
constexpr char16_t kSeparator = u'\\';

// Set by Instance (owned) or SetInstance (the caller's).
std::mutex g_instanceLock;
// Instance and Current read this without the lock, so it is stored with release order once the
// manager is complete. g_owned is read and written under g_instanceLock.
std::atomic<UICfgMgr*> g_current{nullptr};
bool g_owned = false;

using wideliteral::Wide;

CWideString Lower(const CWideString& text) {
    CWideString lower(text);
    lower.MakeLower();
    return lower;
}

// CR LF counts as two line ends with an empty line between them, which the parser passes over
// because its length is zero.
bool IsLineEnd(uint8_t c) {
    return c == '\n' || c == '\r' || c == '\0';
}

// The sorted elements are pointers, so each argument is a pointer to a pointer. When one name is
// the beginning of the other the shorter comes first: "ab" before "abc".
int CompareNames(const void* a, const void* b) {
    const CWideString* x = *static_cast<CWideString* const*>(a);
    const CWideString* y = *static_cast<CWideString* const*>(b);
    const uint32_t n = x->GetLength() < y->GetLength() ? x->GetLength() : y->GetLength();
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t p = x->GetBuffer()[i], q = y->GetBuffer()[i];
        if (p != q) return p < q ? -1 : 1;
    }
    return x->GetLength() < y->GetLength() ? -1 : x->GetLength() > y->GetLength() ? 1 : 0;
}

} // namespace

// One document's text into declarations, privately; Finish hands them to the table.
class UICfgMgr::Parser {
public:
    Parser(UICfgMgr& manager, const CWideString& document, bool preload)
        : m_manager(manager), m_document(document), m_preload(preload) {
        m_paths.AllocBuckets();
    }
    ~Parser() {
        // Declarations still in the list were not handed over, because the run was cancelled or
        // failed; they are destroyed here. After a completed run the list is empty.
        for (uint32_t i = 0; i < m_order.Count(); ++i)
            m_manager.DeleteDecl(m_order[i]);
    }

    // False when a preload was cancelled (nothing is registered then).
    bool Run(const uint8_t* text, size_t size) {
        // The root has the document name as both its name and its path, so looking up the bare
        // document name finds it.
        m_root = m_manager.NewDecl(m_document, m_document);
        if (m_root == nullptr || !Keep(m_root)) return false;
        m_current = m_root;
        size_t at = 0;
        while (at < size) {
            if (m_preload && m_manager.m_cancel.load(std::memory_order_acquire)) return false;
            size_t end = at;
            while (end < size && !IsLineEnd(text[end]))
                ++end;
            const char* line = reinterpret_cast<const char*>(text + at);
            const size_t length = end - at;
            if (length > 0 && line[0] == '[') Header(line, length);
            else if (length > 0 && line[0] == '"') KeyLine(line, length);
            // Steps over exactly one line end byte, so text without a final line end still has its
            // last line read.
            at = end + 1;
            if (m_preload) std::this_thread::yield();
        }
        if (m_preload && m_manager.m_cancel.load(std::memory_order_acquire)) return false;
        // Ownership passes to the manager here. The list must be emptied straight after, or the
        // destructor would destroy declarations the table now points at.
        m_manager.Register(m_order);
        m_order.SetCount(0);
        return true;
    }

private:
    // Takes ownership in either case: on failure the declaration is already destroyed, so the
    // caller must drop its pointer.
    bool Keep(UICfgDecl* decl) {
        if (m_order.Append(decl) == CDynArray<UICfgDecl*>::kFailed) {
            m_manager.DeleteDecl(decl);
            return false;
        }
        m_paths.Insert(decl->Path(), uintptr_t(decl));
        return true;
    }

    // The path is built in one scratch buffer, so that a header makes only the texts it keeps.
    void Header(const char* line, size_t length) {
        // Worked example: "[main\buttons]" in document "hud" gives 3 document units and 12 section
        // units, so pathUnits is 3 + 1 + 12 = 16 and the path is "hud\main\buttons". Empty
        // brackets leave end equal to start and the line is ignored, with the previous section
        // still current.
        size_t start = 0;
        while (start < length && (line[start] == '[' || line[start] == ']'))
            ++start;
        size_t end = start;
        while (end < length && line[end] != '[' && line[end] != ']')
            ++end;
        if (end == start) return;
        const uint32_t units = NarrowToWideUnits(line + start, uint32_t(end - start));
        if (units == 0) return;
        const uint32_t documentUnits = m_document.GetLength();
        const uint32_t pathUnits = documentUnits + 1 + units;
        // One unit more than the path is reserved, matching the units + 1 of room that the
        // conversion below is given.
        if (m_scratch.SetCount(pathUnits + 1) == 0) return;
        char16_t* path = m_scratch.Data();
        std::memcpy(path, m_document.GetBuffer(), documentUnits * sizeof(char16_t));
        path[documentUnits] = kSeparator;
        NarrowToWide(line + start, int32_t(end - start), path + documentUnits + 1, int32_t(units + 1));
        const char16_t* section = path + documentUnits + 1;
        // The comparison is exact, so only lower-case "this" restarts the root; "[This]" declares
        // an ordinary section.
        if (units == 4 && std::memcmp(section, kThisSection, 4 * sizeof(char16_t)) == 0) {
            // A new, empty root. Sections declared before it stay its children: they hang under the
            // same path, and a root destroyed under them would leave them pointing at nothing.
            m_root->ClearValues();
            m_current = m_root;
            return;
        }
        CWideString fullPath;
        fullPath.Assign(path, int32_t(pathUnits));
        if (m_paths.Find(path, pathUnits) != nullptr) {
            ShowUIConfigError(nullptr,
                              "Duplicate configuration declaration of [%S] found in '%S.cfg'. Duplicate entry "
                              "not added in order to avoid a memory leak.",
                              fullPath.GetBuffer(), m_document.GetBuffer());
            // With no current declaration, KeyLine drops the keys of the repeated section until
            // the next accepted header. Otherwise they would overwrite values in the section read
            // before it.
            m_current = nullptr;
            return;
        }
        // For "hud\main\buttons" the walk back stops at 9: the name is the 7 units from there,
        // "buttons", and the parent's path is the first 8, "hud\main".
        uint32_t last = pathUnits;
        while (last > 0 && path[last - 1] != kSeparator)
            --last;
        // last is one past the separator before the name.
        CWideString name;
        name.Assign(path + last, int32_t(pathUnits - last));
        m_current = m_manager.NewDecl(name, fullPath);
        if (m_current == nullptr) return;
        if (!Keep(m_current)) {
            m_current = nullptr;
            return;
        }
        // A parent is found only if its header came earlier in the document. Without one the
        // section is still registered and can be found by its full path, but it has no parent and
        // is in no child list.
        if (const StrHashMap::Node* parent = m_paths.Find(path, last - 1)) {
            UICfgDecl* p = reinterpret_cast<UICfgDecl*>(parent->value);
            // The parent link is set only once the parent has accepted the child, so the two
            // directions agree.
            if (p->AddChild(m_current)) m_current->SetParent(p);
        }
    }

    void KeyLine(const char* line, size_t length) {
        if (m_current == nullptr || length < 2) return;
        size_t keyEnd = 1;
        while (keyEnd < length && line[keyEnd] != '"')
            ++keyEnd;
        // The "=" is looked for after the key's first character.
        size_t equals = 2;
        while (equals < length && line[equals] != '=')
            ++equals;
        if (equals >= length) return;
        const char* value = line + equals + 1;
        const size_t valueLength = length - equals - 1;
        if (valueLength == 0) return;
        // The text runs to the next quote, or to the end of the line if there is none. For
        // "icon"="ok" the value part is 4 bytes, end stops at 3 and the 2 bytes between are kept.
        // Whatever follows the closing quote is ignored.
        if (value[0] == '"') {
            size_t end = 1;
            while (end < valueLength && value[end] != '"')
                ++end;
            CWideString text;
            text.AssignNarrow(value + 1, int32_t(end - 1));
            m_current->SetStringById(KeyId(line + 1, keyEnd - 1), text, false);
        } else if (value[0] == '-' || (value[0] >= '0' && value[0] <= '9')) {
            // Digits are gathered in unsigned arithmetic, where overflow wraps and leaves the low
            // 16 bits right. Those bits are then read as signed: 70000 becomes 4464, 40000 becomes
            // -25536 and -1 stays -1. Reading stops at the first character that is not a digit, so
            // "12px" gives 12.
            size_t at = value[0] == '-' ? 1 : 0;
            uint32_t number = 0;
            for (; at < valueLength && value[at] >= '0' && value[at] <= '9'; ++at)
                number = number * 10u + uint32_t(value[at] - '0');
            if (value[0] == '-') number = 0u - number;
            m_current->SetIntById(KeyId(line + 1, keyEnd - 1), int32_t(int16_t(uint16_t(number & 0xFFFFu))), false);
        }
    }

    // Key names repeat on almost every line: a parse remembers the ids of the key texts it has seen,
    // by their bytes in the document, so that the manager's locked table is asked once per name.
    uint16_t KeyId(const char* key, size_t length) {
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ uint8_t(key[i])) * 16777619u;
        // Tries up to 8 neighbouring slots, wrapping at the end of the array: a start at 510 goes
        // on to 511, 0, 1 and so forth. Slots are not emptied during a parse, so reaching a free
        // one shows that this key text has not been remembered yet.
        for (uint32_t probe = 0; probe < kKeyProbes; ++probe) {
            KeySlot& slot = m_keys[(hash + probe) % kKeySlots];
            if (slot.text == nullptr) {
                CWideString name;
                name.AssignNarrow(key, int32_t(length));
                // The slot points into the document text instead of copying it, so the text has to
                // stay in memory for as long as the parser is in use.
                slot = KeySlot{key, uint32_t(length), hash, m_manager.GetKeyId(name)};
                return slot.id;
            }
            if (slot.hash == hash && slot.length == length && std::memcmp(slot.text, key, length) == 0) return slot.id;
        }
        // All the probed slots hold other keys. The id is still right, because the manager's table
        // decides it; only the shortcut is lost.
        CWideString name;
        name.AssignNarrow(key, int32_t(length));
        return m_manager.GetKeyId(name);
    }

    static constexpr uint32_t kKeySlots = 512;
    static constexpr uint32_t kKeyProbes = 8;
    struct KeySlot {
        const char* text;
        uint32_t length;
        uint32_t hash;
        uint16_t id;
    };
    // A null text marks a free slot, which is why the array must start zeroed.
    KeySlot m_keys[kKeySlots] = {};

    UICfgMgr& m_manager;
    const CWideString m_document;
    const bool m_preload;
    // Holds just this document's paths, so duplicates and parents are looked up without the
    // manager's table lock.
    StrHashMap m_paths{kDocumentBuckets, true, StrHashMap::kFullText};
    // Owns the declarations until Register takes them, in the order of their headers.
    CDynArray<UICfgDecl*> m_order;
    // The path of the header being read, built in place.
    CDynArray<char16_t> m_scratch{256};
    UICfgDecl* m_root = nullptr;
    // Null while the keys being read belong to a header that was refused.
    UICfgDecl* m_current = nullptr;
};

UICfgMgr::UICfgMgr()
    : CWorkerThread(kThreadName, kPriorityClass, kStackBytes),
      CEventListener(kEventMemoryPressure, 0) {
    m_decls.AllocBuckets();
    m_keyIds.AllocBuckets();
    // The pools come before the first NewDecl, which answers null without them.
    m_declPool = HeapNew<CBlockPool>(uint32_t(sizeof(UICfgDecl)), CSyncLock::kCriticalSection, kPoolPageBytes);
    m_entryPool = HeapNew<CBlockPool>(uint32_t(sizeof(UICfgDecl::StringEntry)), CSyncLock::kCriticalSection,
                                      kPoolPageBytes);
    for (CBlockPool* pool : {m_declPool, m_entryPool})
        if (pool != nullptr) pool->SetSparePageLimit(kSparePoolPages);
    // Kept out of the path table, so FreeAllDecls leaves it alone and FindDecl can fall back on it
    // at any time.
    m_default = NewDecl(Wide(kDefaultName), Wide(kDefaultName));
    ConfigStore* store = GetConfigStore();
    if (store != nullptr) store->GetDirectoryString(kConfigDirectory, m_directory, true);
    CWideString base(m_directory);
    base.Append(kPackName);
    m_pack.Open(base, false);
    // Loose files are tried when the setting asks for them, and also when the pack could not be
    // opened, since they are then the only source.
    m_looseFiles = (store != nullptr && store->GetInt(kDesignSection, kOverridesKey) != 0) || !m_pack.IsValid();
    m_iconKey = GetKeyId(Wide(kIconKey));
    m_backgroundKey = GetKeyId(Wide(kBackgroundKey));
    m_slicedKey = GetKeyId(Wide(kSlicedKey));
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->FindOrAddCategory(kLogCategory);
    Subscribe();
    WakeEvent().Set();
    // The worker is started last because its passes use the pack, the pools and the key ids set up
    // above.
    EnsureRunning();
}

UICfgMgr::~UICfgMgr() {
    // The order matters: events are shut off first, then a running preload is told to give up and
    // the worker is stopped, and only then is the data it uses taken apart. The pools go last
    // because destroying declarations and entries returns their blocks to them.
    Unsubscribe();
    m_cancel.store(true, std::memory_order_release);
    Stop(true);
    FreeAllDecls();
    DeleteDecl(m_default);
    m_pending.Clear();
    m_decls.Clear();
    m_keyIds.Clear();
    m_pack.Close();
    HeapDelete(m_entryPool);
    HeapDelete(m_declPool);
    UICfgMgr* self = this;
    // Clears the global only if it still names this manager. DeleteBuiltInstance has already
    // cleared it by now, and another manager may be installed.
    g_current.compare_exchange_strong(self, nullptr);
}

UICfgMgr& UICfgMgr::Instance() {
    if (UICfgMgr* current = g_current.load(std::memory_order_acquire)) return *current;
    std::lock_guard<std::mutex> hold(g_instanceLock);
    // Looked at again under the lock, since another thread may have built the manager between the
    // first test and this point.
    UICfgMgr* current = g_current.load(std::memory_order_acquire);
    if (current == nullptr) {
        // Built once for the process: the heap's failure path ends the program rather than answer null.
        void* block = CHeap::AllocOrFallback(sizeof(UICfgMgr), "UICfgMgr", false, false);
        current = new (block) UICfgMgr();
        g_owned = true;
        g_current.store(current, std::memory_order_release);
    }
    return *current;
}

UICfgMgr* UICfgMgr::Current() {
    return g_current.load(std::memory_order_acquire);
}

void UICfgMgr::SetInstance(UICfgMgr* manager) {
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (g_owned) return;
    g_current.store(manager, std::memory_order_release);
}

void UICfgMgr::DeleteBuiltInstance() {
    UICfgMgr* built = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_instanceLock);
        if (!g_owned) return;
        // The global is cleared under the lock but the manager is destroyed after it is released,
        // so stopping the worker does not happen with g_instanceLock held.
        built = g_current.exchange(nullptr, std::memory_order_acq_rel);
        g_owned = false;
    }
    if (built == nullptr) return;
    // The manager was built by placement new in a raw block, so destroying it and freeing the
    // block are separate steps.
    built->~UICfgMgr();
    ProgramFree(built);
}

UICfgDecl* UICfgMgr::NewDecl(const CWideString& name, const CWideString& path) {
    // Null when the pool is missing or has no block to give; callers must test for it.
    void* block = m_declPool ? m_declPool->Alloc() : nullptr;
    return block ? new (block) UICfgDecl(this, name, path) : nullptr;
}

void UICfgMgr::DeleteDecl(UICfgDecl* decl) {
    if (decl == nullptr) return;
    decl->~UICfgDecl();
    m_declPool->Free(decl);
}

UICfgDecl::StringEntry* UICfgMgr::NewStringEntry(uint16_t key, const CWideString& value) {
    void* block = m_entryPool ? m_entryPool->Alloc() : nullptr;
    return block ? new (block) UICfgDecl::StringEntry{key, value} : nullptr;
}

void UICfgMgr::DeleteStringEntry(UICfgDecl::StringEntry* entry) {
    if (entry == nullptr) return;
    entry->~StringEntry();
    m_entryPool->Free(entry);
}

uint16_t UICfgMgr::GetKeyId(const CWideString& key) {
    // Search and insertion share one hold of the lock, so two threads asking for the same new key
    // get the same id.
    CLockGuard hold(m_keyLock);
    if (const StrHashMap::Node* node = m_keyIds.Find(key)) return uint16_t(node->value);
    const uint16_t id = uint16_t(m_nextKey);
    if (m_keyIds.Insert(key, id)) ++m_nextKey;
    return id;
}

CWideString UICfgMgr::KeyName(uint16_t id) {
    CLockGuard hold(m_keyLock);
    for (uint32_t b = 0; b < m_keyIds.BucketCount(); ++b)
        for (const StrHashMap::Node* node = m_keyIds.BucketHead(b); node != nullptr; node = node->next)
            if (node->value == id) return node->key;
    return CWideString();
}

UICfgDecl* UICfgMgr::Lookup(const CWideString& lowerPath) {
    // The lock covers the search only. The pointer returned is used without it and stays good
    // until FreeAllDecls.
    CLockGuard hold(m_tableLock);
    const StrHashMap::Node* node = m_decls.Find(lowerPath);
    return node ? reinterpret_cast<UICfgDecl*>(node->value) : nullptr;
}

UICfgDecl* UICfgMgr::FindDecl(const char16_t* name, bool preload, bool quiet) {
    return FindDecl(Wide(name), preload, quiet);
}

UICfgDecl* UICfgMgr::FindDecl(const CWideString& name, bool preload, bool quiet) {
    const CWideString lower = Lower(name);
    // An empty name and "default" are answered at once, without looking for a document.
    if (lower.IsEmpty() || lower.EqualsText(kDefaultName)) return m_default;
    // "HUD\Main" is lowered to "hud\main"; the separator is at 3, so the document is "hud".
    // Without a separator the whole name is the document and its root is the answer.
    const int32_t separator = lower.Find(u"\\");
    const CWideString document = separator < 0 ? lower : lower.Mid(0, separator);
    UICfgDecl* root = Lookup(document);
    // A registered root means the document has been loaded, so a section missing from it does not
    // cause another parse.
    if (root == nullptr) {
        LoadDocument(document, preload);
        // Null tells a cancelled preload apart from a missing declaration, which gets the default.
        if (preload && m_cancel.load(std::memory_order_acquire)) return nullptr;
        root = Lookup(document);
    }
    UICfgDecl* found = nullptr;
    if (root != nullptr) found = separator < 0 ? root : Lookup(lower);
    if (found != nullptr) {
        // Done even when the document was already parsed, as an earlier load on demand does not
        // fetch the images.
        if (preload) PreloadImages(found);
        return found;
    }
    if (!quiet) ShowUIConfigError(nullptr, "Can't find config named '%S'", lower.GetBuffer());
    return m_default;
}

bool UICfgMgr::LoadDocument(const CWideString& name, bool preload) {
    bool cancelled = false;
    const int result = ParseSource(name, name, preload, &cancelled);
    if (result == 0 || cancelled) return result == 0;
    // Registered under the requested name, so later searches find this root and do not try the
    // missing document again. Sections of the real document that it lacks end at the default
    // declaration.
    const int error = ParseSource(Wide(kErrorDocument), name, preload, &cancelled);
    if (error == 0 || cancelled) return error == 0;
    ShowUIConfigError(nullptr, "error.cfg was nowhere to be found!");
    return false;
}

int UICfgMgr::ParseSource(const CWideString& source, const CWideString& name, bool preload, bool* cancelled) {
    if (m_looseFiles) {
        CWideString path(m_directory);
        path.Append(source);
        path.Append(kDocumentExtension);
        CFileSystem* files = GetFileSystem();
        if (files != nullptr && files->IsFile(path.GetBuffer())) {
            uint8_t* bytes = nullptr;
            size_t size = 0;
            const int read = files->ReadWholeFile(path.GetBuffer(), &bytes, &size);
            // A loose file that exists but is empty or unreadable ends the search with 2; the pack
            // is not asked for its version.
            if (read != CFileSystem::kFileRead || bytes == nullptr || size == 0) {
                ProgramFree(bytes);
                return 2;
            }
            *cancelled = !ParseDocument(name, bytes, size, preload);
            ProgramFree(bytes);
            return 0;
        }
        // Without a pack there is nothing more to try.
        if (!m_pack.IsValid()) return 1;
    }
    // Counting as a reader keeps the pack's data image in memory while the parser reads it in
    // place. The bytes are given back before the count drops.
    PackReadBegin();
    const char* narrow = source.GetNarrowText();
    int result = 1;
    if (m_pack.Find(narrow) != nullptr) {
        PromptPackData data = m_pack.Read(narrow);
        result = 2;
        if (data.bytes != nullptr && data.length > 0) {
            *cancelled = !ParseDocument(name, data.bytes, data.length, preload);
            result = 0;
        }
        data.ReleaseBytes();
    }
    PackReadEnd();
    return result;
}

bool UICfgMgr::ParseDocument(const CWideString& name, const uint8_t* text, size_t size, bool preload) {
    // A foreground parse also discards the queued names, and the worker stays held afterwards
    // until ResumePreload.
    if (!preload) PausePreload(true, false);
    Parser parser(*this, name, preload);
    // A foreground parse reports success whatever Run says, so false can only come from a preload.
    return parser.Run(text, size) || !preload;
}

void UICfgMgr::Register(CDynArray<UICfgDecl*>& decls) {
    // One hold of the lock covers the whole document, so another thread's Lookup sees either none
    // of its new declarations or all that were listed.
    CLockGuard hold(m_tableLock);
    for (uint32_t i = 0; i < decls.Count(); ++i) {
        UICfgDecl* decl = decls[i];
        if (!m_decls.Insert(Lower(decl->Path()), uintptr_t(decl))) m_unlisted.Append(decl);
    }
}

void UICfgMgr::FreeAllDecls() {
    // Declaration pointers obtained earlier are invalid after this. The table holds them as plain
    // numbers, so they are destroyed one by one before it is cleared.
    CLockGuard hold(m_tableLock);
    for (uint32_t b = 0; b < m_decls.BucketCount(); ++b)
        for (const StrHashMap::Node* node = m_decls.BucketHead(b); node != nullptr; node = node->next)
            DeleteDecl(reinterpret_cast<UICfgDecl*>(node->value));
    m_decls.Clear();
    for (uint32_t i = 0; i < m_unlisted.Count(); ++i)
        DeleteDecl(m_unlisted[i]);
    m_unlisted.SetCount(0);
}

uint32_t UICfgMgr::RegisteredCount() {
    CLockGuard hold(m_tableLock);
    return m_decls.Count();
}

void UICfgMgr::PreloadImages(const UICfgDecl* decl) {
    if (!GetUIGraphics().ImageRoom()) return;
    if (m_cancel.load(std::memory_order_acquire)) return;
    // A non-zero sliced setting skips this declaration's own icon and background, but its children
    // are still visited.
    if (decl->GetInt(Wide(kSlicedKey), 0) == 0) {
        for (uint32_t i = 0; i < decl->StringCount(); ++i) {
            if (m_cancel.load(std::memory_order_acquire)) return;
            const UICfgDecl::StringEntry* entry = decl->StringAt(i);
            if (entry->key != m_iconKey && entry->key != m_backgroundKey) continue;
            GetUIGraphics().LoadImage(entry->value);
            std::this_thread::yield();
        }
    }
    for (uint32_t i = 0; i < decl->ChildCount(); ++i) {
        if (m_cancel.load(std::memory_order_acquire)) return;
        PreloadImages(decl->Child(i));
    }
}

// The pending list and the worker.

void UICfgMgr::SetPending(bool any) {
    // Callers hold the pending lock, which keeps the event in step with the list.
    if (any) m_pendingEvent.Set();
    else m_pendingEvent.Reset();
}

void UICfgMgr::QueuePreload(const CWideString& name) {
    CWideString* copy = HeapNew<CWideString>(name);
    if (copy == nullptr) return;
    CLockGuard hold(m_pendingLock);
    // The list owns the copy once Append succeeds; until then it is freed here.
    if (m_pending.Append(copy) == CPtrArray::kFailed) {
        HeapDelete(copy);
        return;
    }
    SetPending(true);
}

void UICfgMgr::ClearPreloadQueue() {
    CLockGuard hold(m_pendingLock);
    m_pending.Clear();
    SetPending(false);
}

uint32_t UICfgMgr::PendingCount() {
    CLockGuard hold(m_pendingLock);
    return m_pending.Count();
}

void UICfgMgr::PausePreload(bool clearList, bool purge) {
    m_cancel.store(true, std::memory_order_release);
    WakeEvent().Reset();
    Interrupt();
    // The gate is free only between steps: holding it, the worker is parked.
    TakeGate();
    // Set a second time because DoWork clears the flag as it finishes, which may have undone the
    // first store while this thread waited for the gate.
    m_cancel.store(true, std::memory_order_release);
    if (clearList) ClearPreloadQueue();
    if (purge) m_purge.store(true, std::memory_order_release);
    ReleaseGate();
}

void UICfgMgr::ResumePreload() {
    // The trim comes first, while the worker is still held. The cancel flag is cleared before the
    // wake event is set, so the next step does not give up at once.
    if (m_purge.load(std::memory_order_acquire)) GetUIGraphics().TrimImages();
    m_purge.store(false, std::memory_order_release);
    m_cancel.store(false, std::memory_order_release);
    WakeEvent().Set();
    EnsureRunning();
}

void UICfgMgr::Interrupt() {
    m_interruptEvent.Set();
}

void UICfgMgr::Prepare() {
    platform::WaitObject* objects[] = {&m_pendingEvent, &m_interruptEvent};
    // Returns when either event is set. After an interrupt the list may be empty, which DoWork
    // allows for.
    platform::WaitForMultipleObjects(2, objects, false, platform::kInfinite);
}

void UICfgMgr::DoWork() {
    CWideString name;
    {
        CLockGuard hold(m_pendingLock);
        if (m_pending.Count() == 0) return;
        // The name is copied and its entry stays at the head during the load, so a cancelled step
        // leaves it queued for another try unless the list is cleared.
        name = *m_pending.GetAt(0);
    }
    FindDecl(name, true, false);
    if (!m_cancel.load(std::memory_order_acquire)) {
        CLockGuard hold(m_pendingLock);
        // New names are added at the end, so the head is still the one just handled. The count is
        // tested again because ClearPreloadQueue can empty the list during the load.
        if (m_pending.Count() > 0) m_pending.RemoveAt(0);
        SetPending(m_pending.Count() > 0);
    }
    m_cancel.store(false, std::memory_order_release);
}

// The pack and memory pressure.

void UICfgMgr::PackReadBegin() {
    CLockGuard hold(m_packLock);
    ++m_packReaders;
}

void UICfgMgr::PackReadEnd() {
    CLockGuard hold(m_packLock);
    // With two readers and a release waiting, the first to finish lowers the count to 1 and does
    // nothing; the second reaches 0 and releases the image.
    if (--m_packReaders == 0 && m_releasePending) {
        m_releasePending = false;
        m_pack.ReleaseData();
    }
}

void UICfgMgr::OnMemoryPressure() {
    CLockGuard hold(m_packLock);
    // With no image in memory there is nothing to release now or to leave for the last reader.
    if (!m_pack.DataInMemory()) return;
    if (m_packReaders == 0) m_pack.ReleaseData();
    else m_releasePending = true;
}

bool UICfgMgr::PackDataInMemory() {
    CLockGuard hold(m_packLock);
    return m_pack.DataInMemory();
}

int32_t UICfgMgr::OnEvent(uint32_t id, CEventPayload*) {
    if (id == kEventMemoryPressure) OnMemoryPressure();
    return 0;
}

void UICfgMgr::ListPackedDocuments(OwnedPtrArray<CWideString>& list) {
    PackReadBegin();
    CDynArray<const PromptPack::Record*> records;
    m_pack.CollectRecords(&records);
    for (uint32_t i = 0; i < records.Count(); ++i) {
        CWideString name;
        name.AssignNarrow(records[i]->name);
        list.AppendCopy(&name);
    }
    PackReadEnd();
    // The sort covers the whole list, including names the caller had in it before.
    if (list.Count() >= 2) SortElements(list.Items().Data(), list.Count(), sizeof(void*), &CompareNames);
}
