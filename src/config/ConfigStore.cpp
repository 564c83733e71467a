#include "config/ConfigStore.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "config/ConfigFileIo.h"
#include "config/ConfigServices.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/StoredValue.h"

namespace {

constexpr const char* kLayerNames[ConfigStore::kLayerCount] = {"user_ro", "user", "product"};
constexpr const char* kUserFileName = "user.cfg";
constexpr const char* kDirectoriesSection = "Directories";
constexpr const char* kUserDirectoriesSection = "user\\Directories";
constexpr const char* kRuntimeDirName = "RuntimeDir";
constexpr const char* kGridDirName = "LRGridDir";
// Paths starting with these letters are the layers "user" and "user_ro".
constexpr size_t kUserPrefixBytes = 4;
// A buffer for any directory or composed section path.
constexpr size_t kTextBytes = 512;

std::atomic<ConfigStore*> g_store{nullptr};
// Every stamp of every store comes from here, so that no two stores (one made where another was) share
// one.
std::atomic<uint64_t> g_lastStamp{0};

uint64_t NextStamp() {
    return g_lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool HasBackslash(const char* s) {
    return std::strchr(s, '\\') != nullptr;
}

bool EndsInSeparator(const char* s, size_t n) {
    return n > 0 && (s[n - 1] == '\\' || s[n - 1] == '/');
}

void CopyCut(char* out, size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

// Trailing blanks go, then a backslash is added unless the text ends in a separator or the separator
// does not fit; an empty text becomes a single backslash.
void AddSeparator(char* text, size_t size) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = 0;
    if (EndsInSeparator(text, n) || n + 2 > size) return;
    text[n] = '\\';
    text[n + 1] = 0;
}

char* ProgramDirectoryCopy(const char* directory) {
    const char* d = directory ? directory : "";
    size_t n = std::strlen(d);
    while (n > 1 && EndsInSeparator(d, n))
        --n;
    char* copy = static_cast<char*>(AllocBlock(n + 1, nullptr, false, false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, d, n);
    copy[n] = 0;
    return copy;
}

// The program directory with one trailing separator, a backslash as in every device path; empty stays
// empty (the working folder).
char* ConfigDirectoryFor(const char* programDirectory) {
    size_t n = std::strlen(programDirectory);
    bool addSeparator = n > 0 && !EndsInSeparator(programDirectory, n);
    char* copy = static_cast<char*>(AllocBlock(n + 2, nullptr, false, false));
    if (copy == nullptr) return nullptr;
    std::snprintf(copy, n + 2, "%s%s", programDirectory, addSeparator ? "\\" : "");
    return copy;
}

} // namespace

ConfigStore::ConfigStore(const ConfigDefaults::Tables* defaults, const char* programDirectory)
    : m_programDirectory(ProgramDirectoryCopy(programDirectory)),
      m_configDirectory(ConfigDirectoryFor(m_programDirectory ? m_programDirectory : "")),
      m_defaults(defaults), m_firstTree(m_configDirectory), m_tree(&m_firstTree), m_changeStamp(NextStamp()) {
    for (int i = 0; i < kLayerCount; ++i)
        m_layers[i] = {kLayerNames[i], true};
    m_scratch[0] = 0;
}

ConfigStore::~ConfigStore() {
    if (m_resetUserLayerOnClose) {
        char path[ConfigFileIo::kPathBytes];
        if (UserFilePath(path, sizeof path)) ConfigFileIo::Delete(path);
    }
    if (m_tree != &m_firstTree) HeapDelete(m_tree);
    for (uint32_t i = 0; i < m_retiredTrees.Count(); ++i)
        if (m_retiredTrees[i] != &m_firstTree) HeapDelete(m_retiredTrees[i]);
    ProgramFree(m_programDirectory);
    ProgramFree(m_configDirectory);
}

void ConfigStore::Changed() {
    m_changeStamp.store(NextStamp(), std::memory_order_release);
}

void ConfigStore::NoteRepeatedLoads() {
    const uint64_t repeated = m_tree->LoadsToRepeat();
    if (repeated == m_repeatedLoadsSeen) return;
    m_repeatedLoadsSeen = repeated;
    Changed();
}

bool ConfigStore::UserFilePath(char* buffer, size_t size) const {
    int n = std::snprintf(buffer, size, "%s%s", m_configDirectory ? m_configDirectory : "", kUserFileName);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool ConfigStore::Compose(const char* first, const char* second) {
    int n = std::snprintf(m_scratch, sizeof m_scratch, "%s\\%s", first, second);
    return n > 0 && static_cast<size_t>(n) < sizeof m_scratch;
}

void ConfigStore::EnsureUserFile() {
    if (!m_userFilePending) return;
    char path[ConfigFileIo::kPathBytes];
    const bool named = UserFilePath(path, sizeof path);
    if (!m_autoSave) {
        // Making the empty file would be a write. Without a file an empty user section in memory
        // stands in for it, so the layer is not taken for missing and changes made meanwhile are found;
        // the file is made at the first lookup once saving is on again.
        if (m_userLayerInMemory) return;
        m_userLayerInMemory = true;
        if (named && !ConfigFileIo::IsFile(path)) m_tree->FindOrCreateSection(kUserLayer, nullptr, false, nullptr);
        return;
    }
    m_userFilePending = false;
    if (named && (ConfigFileIo::IsFile(path) || ConfigFileIo::CreateEmpty(path))) return;
    // A user file that cannot exist (its name is a folder, the folder is read-only) is a missing layer.
    for (Layer& layer : m_layers) {
        if (std::strcmp(layer.name, kUserLayer) == 0) layer.enabled = false;
    }
}

// A missing file is a missing layer for good. One that cannot be read stays a layer: it is tried
// again at the next lookup, and the changes made to it meanwhile are found in memory.
bool ConfigStore::LoadLayer(Layer& layer) {
    if (m_tree->Load(m_scratch, CfgTree::kFileCfg) != CfgTree::kLoadMissing) return true;
    layer.enabled = false;
    return false;
}

int32_t ConfigStore::GetInt(const char* section, const char* key) {
    if (section == nullptr || key == nullptr) return 0;
    LookupLock guard(*this);
    if (HasBackslash(section)) {
        int32_t value = 0;
        return m_tree->GetIntAt(section, key, &value, CfgTree::kFileCfg) ? value : 0;
    }
    EnsureUserFile();
    // A key of the other type in a layer is passed over; it never hides a value further down or the
    // built-in default.
    for (Layer& layer : m_layers) {
        if (!layer.enabled || !Compose(layer.name, section) || !LoadLayer(layer)) continue;
        const CfgKey* k = m_tree->FindKey(m_scratch, key);
        if (k && k->IsInteger()) return k->intValue;
    }
    if (m_defaults == nullptr || !Compose(section, key)) return 0;
    return ConfigDefaults::GetInt(*m_defaults, m_scratch);
}

int ConfigStore::GetString(const char* section, const char* key, char* buffer, size_t size, int fileType) {
    if (buffer && size) buffer[0] = 0;
    if (section == nullptr || key == nullptr) return 0;
    LookupLock guard(*this);
    if (HasBackslash(section)) return m_tree->GetStringAt(section, key, buffer, size, nullptr, fileType);
    EnsureUserFile();
    for (Layer& layer : m_layers) {
        if (!layer.enabled || !Compose(layer.name, section) || !LoadLayer(layer)) continue;
        const CfgKey* k = m_tree->FindKey(m_scratch, key);
        if (k == nullptr || !k->IsText() || k->text == nullptr) continue;
        // An empty text in a layer is a value all the same: it hides the layers below and the default.
        CopyCut(buffer, size, k->text);
        return k->text[0] ? 1 : 0;
    }
    if (m_defaults == nullptr || !Compose(section, key)) return 0;
    const char* text = ConfigDefaults::GetString(*m_defaults, m_scratch);
    if (text == nullptr) return 0;
    CopyCut(buffer, size, text);
    return text[0] ? 1 : 0;
}

// The default compared with is that of the section path after its first backslash: user\GPS and
// user_ro\GPS both compare with GPS.
bool ConfigStore::IntIsUserDefault(const char* section, const char* key, int32_t value) {
    if (m_defaults == nullptr || strncasecmp(section, kUserLayer, kUserPrefixBytes) != 0) return false;
    if (!Compose(std::strchr(section, '\\') + 1, key)) return false;
    return ConfigDefaults::GetInt(*m_defaults, m_scratch) == value;
}

bool ConfigStore::TextIsUserDefault(const char* section, const char* key, const char* text) {
    if (m_defaults == nullptr || strncasecmp(section, kUserLayer, kUserPrefixBytes) != 0) return false;
    if (!Compose(std::strchr(section, '\\') + 1, key)) return false;
    return ConfigServices::EqualNoCase(ConfigDefaults::GetString(*m_defaults, m_scratch), text);
}

int ConfigStore::SetInt(const char* section, const char* key, int32_t value) {
    if (section == nullptr || key == nullptr || !HasBackslash(section)) return 0;
    CLockGuard guard(m_lock);
    bool skipIfAbsent = IntIsUserDefault(section, key, value);
    // Integers set here are written in decimal from now on, whatever form the file had.
    const int set = m_tree->SetIntAt(section, key, value, 0, skipIfAbsent);
    Changed();
    return Commit(section, set);
}

int ConfigStore::Commit(const char* section, int set) {
    if (set == CfgTree::kKeyFailed) return 0;
    if (set == CfgTree::kKeyChanged && m_autoSave && !m_tree->Save(section)) return 0;
    return 1;
}

int ConfigStore::SetString(const char* section, const char* key, const char* text) {
    if (section == nullptr || key == nullptr || !HasBackslash(section)) return 0;
    const char* t = text ? text : "";
    CLockGuard guard(m_lock);
    bool skipIfAbsent = TextIsUserDefault(section, key, t);
    const int set = m_tree->SetStringAt(section, key, t, skipIfAbsent);
    Changed();
    if (!Commit(section, set)) return 0;
    // A text the file cannot hold is kept for the run and left out of the file, never written as a line
    // that would read back as other keys.
    const CfgKey* k = m_tree->FindKey(section, key);
    if (k == nullptr || CfgTree::CanHoldText(k->text)) return 1;
    ConfigServices::LogError(__FILE__, __LINE__, "Config text cannot be saved %s\\%s", section, key);
    return 0;
}

void ConfigStore::SetAutoSave(bool on) {
    CLockGuard guard(m_lock);
    m_autoSave = on;
    Changed();
}

bool ConfigStore::IsAutoSave() {
    CLockGuard guard(m_lock);
    return m_autoSave;
}

void ConfigStore::MarkUserLayerForReset() {
    CLockGuard guard(m_lock);
    m_resetUserLayerOnClose = true;
}

int ConfigStore::Reload() {
    CLockGuard guard(m_lock);
    CfgTree* fresh = HeapNew<CfgTree>(m_configDirectory);
    if (fresh == nullptr) return 0;
    // The old tree stays until the store goes: section walks hold its nodes without the lock.
    if (m_retiredTrees.Append(m_tree) == CDynArray<CfgTree*>::kFailed) {
        HeapDelete(fresh);
        return 0;
    }
    if (m_resetUserLayerOnClose) {
        char path[ConfigFileIo::kPathBytes];
        if (UserFilePath(path, sizeof path)) ConfigFileIo::Delete(path);
        m_resetUserLayerOnClose = false;
    }
    m_tree = fresh;
    for (int i = 0; i < kLayerCount; ++i)
        m_layers[i] = {kLayerNames[i], true};
    m_autoSave = true;
    m_userFilePending = true;
    m_userLayerInMemory = false;
    Changed();
    return 1;
}

int ConfigStore::GetDirectory(const char* name, char* buffer, size_t size, bool addSeparator) {
    if (buffer && size) buffer[0] = 0;
    if (name == nullptr || buffer == nullptr || size == 0) return 0;
    int found;
    if (ConfigServices::EqualNoCase(name, kRuntimeDirName)) {
        CopyCut(buffer, size, m_programDirectory);
        found = 1;
    } else {
        found = GetString(kDirectoriesSection, name, buffer, size);
    }
    if (addSeparator) AddSeparator(buffer, size);
    return found;
}

int ConfigStore::GetDirectoryString(const char* name, CWideString& out, bool addSeparator) {
    char text[kObjectTextBytes];
    int found = GetDirectory(name, text, sizeof text, false);
    out.AssignNarrow(text);
    uint32_t n = out.GetLength();
    if (addSeparator && n > 0) {
        char16_t last = out.GetBuffer()[n - 1];
        if (last != u'\\' && last != u'/') out.Append(u"\\");
    }
    return found;
}

int ConfigStore::ListDefaults(CDynArray<const ConfigDefaultEntry*>& list) const {
    list.SetCount(0);
    return m_defaults != nullptr ? ConfigDefaults::ListAll(*m_defaults, list) : 0;
}

CWideString ConfigStore::GetRuntimeDir() const {
    CWideString s;
    s.AssignNarrow(m_programDirectory);
    return s;
}

CWideString ConfigStore::GetConfigDirectory() const {
    CWideString s;
    s.AssignNarrow(m_configDirectory);
    return s;
}

int ConfigStore::SetUserDirectory(const char* name, const CWideString& path) {
    return SetString(kUserDirectoriesSection, name, path.GetNarrowText());
}

const CfgSection* ConfigStore::FirstSubsection(const char* path, int fileType) {
    if (path == nullptr) return nullptr;
    LookupLock guard(*this);
    m_tree->Load(path, fileType);
    const CfgSection* s = m_tree->FindSection(path);
    return s ? s->firstChild : nullptr;
}

// ---- process-wide access ----

ConfigStore* InstalledConfigStore() {
    return g_store.load(std::memory_order_acquire);
}

namespace {

// The ciphers' key, as the settings give it. A text of another length is no key: the operation that
// needs it fails rather than run under a key nobody configured.
int32_t StoredValueKeyFromSettings(uint8_t* key) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) {
        std::memcpy(key, kDefaultStoredValueKey, kStoredValueKeyBytes);
        return 1;
    }
    char text[kStoredValueKeyBytes + 2];
    store->GetString(ConfigDefaults::kStoredValueKeySection, ConfigDefaults::kStoredValueKeyName, text,
                     sizeof text);
    if (std::strlen(text) != kStoredValueKeyBytes) return 0;
    std::memcpy(key, text, kStoredValueKeyBytes);
    return 1;
}

} // namespace

void SetConfigStoreInstance(ConfigStore* store) {
    g_store.store(store, std::memory_order_release);
    SetStoredValueKeyProvider(store ? StoredValueKeyFromSettings : nullptr);
}

bool InstallConfigStoreIfNone(ConfigStore* store) {
    ConfigStore* none = nullptr;
    if (store == nullptr || !g_store.compare_exchange_strong(none, store, std::memory_order_acq_rel)) return false;
    SetStoredValueKeyProvider(StoredValueKeyFromSettings);
    return true;
}

void UninstallConfigStore(ConfigStore* store) {
    ConfigStore* expected = store;
    if (store && g_store.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
        SetStoredValueKeyProvider(nullptr);
}

int Config_GetStringBuffer(const char* section, const char* key, char* buffer, size_t size, int fileType) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) {
        if (buffer && size) buffer[0] = 0;
        return 0;
    }
    return store->GetString(section, key, buffer, size, fileType);
}

CWideString Config_GetStringObject(const char* section, const char* key) {
    char text[ConfigStore::kObjectTextBytes];
    Config_GetStringBuffer(section, key, text, sizeof text, CfgTree::kFileCfg);
    CWideString s;
    s.AssignNarrow(text);
    return s;
}

bool Config_GetBool(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store && store->GetInt(section, key) != 0;
}

namespace {

// base\sub; false when it does not fit, so that no lookup runs on a cut path.
bool JoinSection(const char* base, const char* sub, char* out, size_t size) {
    if (base == nullptr || sub == nullptr) return false;
    int n = std::snprintf(out, size, "%s\\%s", base, sub);
    return n > 0 && static_cast<size_t>(n) < size;
}

// "user\" in front of a section without a backslash; false when it does not fit.
bool UserPath(const char* section, char* out, size_t size) {
    if (section == nullptr) return false;
    int n = HasBackslash(section) ? std::snprintf(out, size, "%s", section)
                                  : std::snprintf(out, size, "%s\\%s", ConfigStore::kUserLayer, section);
    return n > 0 && static_cast<size_t>(n) < size;
}

} // namespace

int Config_SetUserInt(const char* section, const char* key, int32_t value) {
    ConfigStore* store = GetConfigStore();
    char path[kTextBytes];
    if (store == nullptr || !UserPath(section, path, sizeof path)) return 0;
    return store->SetInt(path, key, value);
}

int Config_SetUserString(const char* section, const char* key, const char* text) {
    ConfigStore* store = GetConfigStore();
    char path[kTextBytes];
    if (store == nullptr || !UserPath(section, path, sizeof path)) return 0;
    return store->SetString(path, key, text);
}

int Config_SetUserStringObject(const char* section, const char* key, CWideString text) {
    int result = Config_SetUserString(section, key, text.GetNarrowText());
    text.Release();
    return result;
}

int Config_SetUserBool(const char* section, const char* key, bool flag) {
    return Config_SetUserInt(section, key, flag ? 1 : 0);
}

bool Config_IsLRGridDir(const CWideString& path) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return false;
    CWideString grid;
    store->GetDirectoryString(kGridDirName, grid, true);
    return path.GetLength() == grid.GetLength() && path.Compare(grid, false) == 0;
}

int32_t Config_GetIntIn(const char* base, const char* sub, const char* key) {
    ConfigStore* store = GetConfigStore();
    char path[CfgTree::kLineBytes];
    if (store == nullptr || !JoinSection(base, sub, path, sizeof path)) return 0;
    return store->GetInt(path, key);
}

char* Config_GetStringIn(const char* base, const char* sub, const char* key, char* buffer, size_t size) {
    if (buffer && size) buffer[0] = 0;
    ConfigStore* store = GetConfigStore();
    char path[CfgTree::kLineBytes];
    if (store == nullptr || !JoinSection(base, sub, path, sizeof path)) return nullptr;
    return store->GetString(path, key, buffer, size) ? buffer : nullptr;
}

// ---- section cursor ----

CfgSectionCursor::CfgSectionCursor(const char* basePath, int fileType) : m_fileType(fileType) {
    const char* base = basePath ? basePath : "";
    m_baseFits = std::strlen(base) < sizeof m_basePath;
    CopyCut(m_basePath, sizeof m_basePath, m_baseFits ? base : "");
}

bool CfgSectionCursor::Open(const char* name) {
    m_current = nullptr;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || name == nullptr || !m_baseFits) return false;
    char path[kBasePathBytes + CfgTree::kLineBytes];
    int n = m_basePath[0] ? std::snprintf(path, sizeof path, "%s\\%s", m_basePath, name)
                          : std::snprintf(path, sizeof path, "%s", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;
    m_current = store->FirstSubsection(path, m_fileType);
    return m_current != nullptr;
}

bool CfgSectionCursor::Next() {
    if (m_current) m_current = m_current->next;
    return m_current != nullptr;
}
