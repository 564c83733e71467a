// The settings store: every setting is a (section, key) pair read at its point of use with a typed
// getter. Values live in three layer files of the configuration directory, looked up in the order
// "user_ro", "user", "product", each read once into one shared tree, and behind them in the built-in
// defaults. Changes go to the "user" layer and are written back to its file at once.
//
// A section without a backslash is layered ("GPS" is looked up as user_ro\GPS, user\GPS, product\GPS).
// A section with one is a file path ("user\GPS"): only that file is consulted, with no default.
//
// One re-entrant lock guards everything: reading, parsing and writing files happen under it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "config/CfgTree.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"

class ConfigStore {
public:
    static constexpr int kLayerCount = 3;
    // Sections and keys are composed into paths of at most this many bytes, terminator included.
    static constexpr size_t kScratchBytes = 512;
    // Texts handed out as string objects hold at most 510 bytes.
    static constexpr size_t kObjectTextBytes = 511;
    static constexpr const char* kUserLayer = "user";

    // The defaults belong to the Config module and outlive the store. programDirectory is the folder of
    // the running program (no trailing separator needed); every ".cfg" and ".sty" file is found there.
    // Nothing is read here.
    ConfigStore(const ConfigDefaults::Tables* defaults, const char* programDirectory);
    // Deletes the user file first when it was marked for reset. Writes nothing.
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // The integer value, or 0.
    int32_t GetInt(const char* section, const char* key);
    // The buffer receives at most size - 1 bytes and is emptied first. 1 when a non-empty text was
    // found. fileType (CfgTree::kFileCfg or kFileSty) matters only when a file path names a file not
    // read yet.
    int GetString(const char* section, const char* key, char* buffer, size_t size,
                  int fileType = CfgTree::kFileCfg);

    // The section must be a file path. In the user layers a value equal to the built-in default is not
    // added (an existing key is still updated). The file is written at once when the value really
    // changed and autosave is on. 1 when the value is in place and, where it had to be, written; 0 for
    // a section without a backslash, when memory ran out, and when the file could not be written (a file
    // that exists but could not be read is never written: the change then stays in memory). A text
    // holding a line break, a double quote or "=", which the file format cannot carry, is kept for the
    // run but left out of the file: its key is logged and the answer is 0.
    int SetInt(const char* section, const char* key, int32_t value);
    int SetString(const char* section, const char* key, const char* text);

    // Off, changes stay in memory and are lost at exit (the shell turns it off while the storage card
    // with the data is out; tools that only read a data set keep it off). A store that saves nothing
    // writes no file at all: the user layer then lives in memory until a lookup with autosave on
    // creates its file.
    void SetAutoSave(bool on);
    bool IsAutoSave();
    // The user's settings are deleted when the store is destroyed.
    void MarkUserLayerForReset();
    // Every file is read again at its next lookup, as by a store made anew (user file deleted when marked,
    // autosave on), while the object stays for the threads that hold it. Sections handed out before
    // stay readable until the store is destroyed. 0 when memory ran out (nothing changed).
    int Reload();

    // "RuntimeDir" (any letter case) is the program directory; every other name is the layered text of
    // the section "Directories". With addSeparator trailing blanks go and a backslash is added unless the
    // text ends in one or in a slash (an empty text becomes a single backslash). 1 when found.
    int GetDirectory(const char* name, char* buffer, size_t size, bool addSeparator);
    int GetDirectoryString(const char* name, CWideString& out, bool addSeparator);
    CWideString GetRuntimeDir() const;
    // Every built-in default the store falls back on, as ConfigDefaults::ListAll gives them; 0 (an empty
    // list) when the store has no defaults or memory ran out.
    int ListDefaults(CDynArray<const ConfigDefaultEntry*>& list) const;
    CWideString GetConfigDirectory() const;
    // Stores the folder under user\Directories; SetString's answer (0 for a folder the file cannot hold).
    int SetUserDirectory(const char* name, const CWideString& path);

    // The first subsection of the section at the path (its file read when needed), or null. No section
    // is freed while the store lives (a reload keeps the old tree), so siblings can be walked from it
    // without the lock.
    const CfgSection* FirstSubsection(const char* path, int fileType);

    // Moves on, before the call that made it returns, whenever what a lookup answers may have changed:
    // with every change, reload and switch of autosave, and after a lookup that met a file it will look
    // for again. Never the same for two stores of a run, so a reader can keep the values it looked up
    // beside the stamp and skip the lookups while the stamp stays. Takes no lock.
    uint64_t ChangeStamp() const { return m_changeStamp.load(std::memory_order_acquire); }

private:
    struct Layer {
        const char* name;
        bool enabled;
    };

    void EnsureUserFile();
    // Loads the layer's file of the scratch path; false when the layer has no file (it is then
    // disabled).
    bool LoadLayer(Layer& layer);
    // The setter's answer for SetKey's result, writing the file when the value changed.
    int Commit(const char* section, int set);
    bool UserFilePath(char* buffer, size_t size) const;
    // The text of "layer\section" or "section\key" in the scratch path; false when it does not fit.
    bool Compose(const char* first, const char* second);
    // True when the value equals the built-in default of a user-layer path, so that it is not added.
    bool IntIsUserDefault(const char* section, const char* key, int32_t value);
    // Under the lock, once the change is in place.
    void Changed();
    // Ends every lookup, under its lock: a load to be repeated moves the stamp.
    void NoteRepeatedLoads();
    class LookupLock {
    public:
        explicit LookupLock(ConfigStore& store) : m_store(store), m_guard(store.m_lock) {}
        ~LookupLock() { m_store.NoteRepeatedLoads(); }
        LookupLock(const LookupLock&) = delete;
        LookupLock& operator=(const LookupLock&) = delete;

    private:
        ConfigStore& m_store;
        CLockGuard m_guard;
    };
    bool TextIsUserDefault(const char* section, const char* key, const char* text);

    bool m_autoSave = true;
    bool m_resetUserLayerOnClose = false;
    bool m_userFilePending = true;
    // The user layer stands in memory while nothing may be written (autosave off, no user file).
    bool m_userLayerInMemory = false;
    // Program directory without, configuration directory with a trailing separator.
    char* m_programDirectory = nullptr;
    char* m_configDirectory = nullptr;
    const ConfigDefaults::Tables* m_defaults;
    CfgTree m_firstTree;
    // The tree in use: the first until a reload, then one of the heap's (owned).
    CfgTree* m_tree;
    // Trees of earlier reloads, the first among them (the heap's owned).
    CDynArray<CfgTree*> m_retiredTrees{4};
    Layer m_layers[kLayerCount];
    char m_scratch[kScratchBytes];
    mutable CritSectionLock m_lock;
    std::atomic<uint64_t> m_changeStamp;
    // The tree's LoadsToRepeat at the end of the last lookup.
    uint64_t m_repeatedLoadsSeen = 0;
};

// The process's store. The first call brings the Config module up, which creates it (see
// ConfigModule.h); null when it could not be created and after the module has shut down.
ConfigStore* GetConfigStore();
// The Config module installs its store here when it creates it (unless a store is installed already)
// and takes it out before deleting it. A store installed here is what GetConfigStore answers; tests
// and tools install stores of their own.
void SetConfigStoreInstance(ConfigStore* store);
// The installed store, without bringing the module up.
ConfigStore* InstalledConfigStore();
// What the Config module installs and uninstalls its own store with: a store installed by hand stays
// installed when the module comes up later (every reader of settings, the data-file registry among
// them, goes on reading the caller's store), and the module's going leaves it installed. Install
// answers whether the store became the installed one.
bool InstallConfigStoreIfNone(ConfigStore* store);
void UninstallConfigStore(ConfigStore* store);

int Config_GetStringBuffer(const char* section, const char* key, char* buffer, size_t size, int fileType);
// The text (at most 510 bytes), empty when absent.
CWideString Config_GetStringObject(const char* section, const char* key);
bool Config_GetBool(const char* section, const char* key);

// These put "user" and a backslash in front of a section without one. Their result is the setter's.
int Config_SetUserInt(const char* section, const char* key, int32_t value);
int Config_SetUserString(const char* section, const char* key, const char* text);
// Takes the text's 8-bit form and releases the string it is given.
int Config_SetUserStringObject(const char* section, const char* key, CWideString text);
int Config_SetUserBool(const char* section, const char* key, bool flag);

// True when the path equals the folder "LRGridDir" with a separator, letter case counting.
bool Config_IsLRGridDir(const CWideString& path);

// Lookups in the file path base\sub.
int32_t Config_GetIntIn(const char* base, const char* sub, const char* key);
// The buffer when a text was found, else null with the buffer emptied.
char* Config_GetStringIn(const char* base, const char* sub, const char* key, char* buffer, size_t size);

// Walks the subsections of one configured section (the map view lists its configured items this way).
class CfgSectionCursor {
public:
    static constexpr size_t kBasePathBytes = 260;

    explicit CfgSectionCursor(const char* basePath = "", int fileType = CfgTree::kFileCfg);

    // Stands on the first subsection of base\name (or name when the base is empty); false when that
    // section does not exist or has no subsections, or when the path does not fit.
    bool Open(const char* name);
    const char* CurrentName() const { return m_current ? m_current->name : nullptr; }
    // Steps to the next sibling; false when none is left.
    bool Next();

private:
    char m_basePath[kBasePathBytes];
    // A base too long for its buffer opens nothing rather than a cut path.
    bool m_baseFits = true;
    const CfgSection* m_current = nullptr;
    int m_fileType;
};
