// The UI configuration manager: finds the document of a declaration path (a loose file in the UI
// configuration folder, or an entry of the "uiconfig" pack there), parses it into declarations
// (UICfgDecl.h) and keeps them by lower-case path for the rest of the run or until FreeAllDecls. A
// missing document is replaced by the error document parsed under the missing document's name.
//
// Document text: lines end at LF, CR or NUL (one byte each); a line starting with "[" names a
// section, one starting with a double quote holds a key, every other line is ignored. Key lines are
// "key"="string" or "key"=number (16 bits, the low bits kept); anything else after "=" drops the
// line. Section names may hold backslashes (nesting); "this" restarts the root.
//
// Threads: the user-interface thread parses on demand, the worker "CfgPreLoad" parses the names
// queued with QueuePreload and loads the images they name. They never parse at once: a foreground
// parse pauses the worker first, and the worker's parse tests the cancel flag on every line. The
// declaration table has its lock, the key-id table its own (the user-interface thread's getters name
// keys while the worker parses), the pending list its own. Event 36 (memory pressure) may come on any
// thread: the pack's data image is released at once when no parse reads it in place, else by the last
// parse that does.
//
// Errors go to ShowUIConfigError (ConfigHelper.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CWorkerThread.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "language/PromptPack.h"
#include "platform/kernel/WaitObjects.h"
#include "dqorutil/StrHashMap.h"
#include "widgets/UICfgDecl.h"

class CBlockPool;

class UICfgMgr final : public CWorkerThread, private CEventListener {
public:
    static constexpr uint32_t kDeclBuckets = 769;
    static constexpr uint32_t kKeyBuckets = 1543;
    static constexpr uint32_t kDocumentBuckets = 131;
    static constexpr uint32_t kPoolPageBytes = 16384;
    // Emptied pages a pool keeps for the next document rather than give back at once.
    static constexpr uint32_t kSparePoolPages = 64;
    static constexpr const char* kThreadName = "CfgPreLoad";
    static constexpr const char* kLogCategory = "uicfgmgr";
    static constexpr const char* kConfigDirectory = "UIConfigDir";
    static constexpr const char16_t* kPackName = u"uiconfig";
    static constexpr const char16_t* kErrorDocument = u"error";
    static constexpr const char16_t* kDocumentExtension = u".cfg";

    // Reads "Design Settings\CfgFileOverrides" and "Directories\UIConfigDir", opens the pack, registers
    // the log category, subscribes to event 36 and starts the worker (running, nothing pending).
    UICfgMgr();
    ~UICfgMgr() override;

    // The process's manager, built on first use (or the one installed with SetInstance).
    static UICfgMgr& Instance();
    // The manager in use, without building one; null when none exists.
    static UICfgMgr* Current();
    // Installs a manager the caller owns (tests, tools); null uninstalls it. A manager built by
    // Instance is never replaced.
    static void SetInstance(UICfgMgr* manager);
    // Deletes the manager Instance built and clears the global (the GUI root's last step); a manager
    // installed with SetInstance stays the caller's.
    static void DeleteBuiltInstance();

    // The declaration of "document\section\..." in any letter case; the default declaration when
    // there is none, null only for a preload that was cancelled.
    UICfgDecl* FindDecl(const CWideString& name, bool preload = false, bool quiet = false);
    UICfgDecl* FindDecl(const char16_t* name, bool preload = false, bool quiet = false);

    void QueuePreload(const CWideString& name);
    // Holds the worker once its current step is over; optionally empties the pending list; purge asks
    // for an image-cache trim before the worker runs again.
    void PausePreload(bool clearList, bool purge);
    void ClearPreloadQueue();
    void ResumePreload();
    // Destroys every registered declaration (the key ids and the default declaration stay).
    void FreeAllDecls();

    // The key's 16-bit id, given in order of first use (0, 1, 2, ...).
    uint16_t GetKeyId(const CWideString& key);
    // The name of a key id (a walk of the key table, for tools); empty for an id never given.
    CWideString KeyName(uint16_t id);
    // The pack's entry names appended, the list sorted by UTF-16 units when it then holds two or more.
    void ListPackedDocuments(OwnedPtrArray<CWideString>& list);

    // Parses the text as document name (lower case) and registers its declarations, as a load does.
    // False when a preload was cancelled (nothing registered).
    bool ParseDocument(const CWideString& name, const uint8_t* text, size_t size, bool preload);

    UICfgDecl* DefaultDecl() { return m_default; }
    bool UsesLooseFiles() const { return m_looseFiles; }
    const CWideString& ConfigDirectory() const { return m_directory; }
    uint32_t PendingCount();
    uint32_t RegisteredCount();
    bool PackDataInMemory();
    // Event 36's work, also callable directly.
    void OnMemoryPressure();

    // Pools of the declarations and their string entries.
    UICfgDecl* NewDecl(const CWideString& name, const CWideString& path);
    void DeleteDecl(UICfgDecl* decl);
    UICfgDecl::StringEntry* NewStringEntry(uint16_t key, const CWideString& value);
    void DeleteStringEntry(UICfgDecl::StringEntry* entry);

private:
    class Parser;

    // CWorkerThread: one preload step per pass.
    void Interrupt() override;
    void Prepare() override;
    void DoWork() override;
    void PauseBetweenPasses() override {}

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    UICfgDecl* Lookup(const CWideString& lowerPath);
    // Loads document name (lower case) from a loose file or the pack, else the error document under
    // the same name; false when nothing was registered.
    bool LoadDocument(const CWideString& name, bool preload);
    // The bytes of document source as a loose file or pack entry, parsed under name; 0 parsed, 1 not
    // there, 2 there but unreadable or empty.
    int ParseSource(const CWideString& source, const CWideString& name, bool preload, bool* cancelled);
    void PreloadImages(const UICfgDecl* decl);
    void PackReadBegin();
    void PackReadEnd();
    // Registers the declarations in document order; those whose path is present already are kept
    // aside until FreeAllDecls (other declarations may point at them).
    void Register(CDynArray<UICfgDecl*>& decls);
    void SetPending(bool any);

    bool m_looseFiles = false;
    CWideString m_directory;
    CBlockPool* m_declPool = nullptr;
    CBlockPool* m_entryPool = nullptr;

    CritSectionLock m_tableLock;
    StrHashMap m_decls{kDeclBuckets, true, StrHashMap::kFullText};
    CDynArray<UICfgDecl*> m_unlisted; // table lock

    CritSectionLock m_keyLock;
    StrHashMap m_keyIds{kKeyBuckets, true, StrHashMap::kFullText};
    uint32_t m_nextKey = 0;

    UICfgDecl* m_default = nullptr;

    CritSectionLock m_pendingLock;
    OwnedPtrArray<CWideString> m_pending{8};
    // Set while names are pending.
    platform::KernelEvent m_pendingEvent{true, false};
    // Breaks the worker's wait for names.
    platform::KernelEvent m_interruptEvent{false, false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_purge{false};

    CritSectionLock m_packLock;
    PromptPack m_pack;
    uint32_t m_packReaders = 0;     // pack lock
    bool m_releasePending = false;  // pack lock

    uint16_t m_iconKey = 0;
    uint16_t m_backgroundKey = 0;
    uint16_t m_slicedKey = 0;
    int32_t m_logCategory = -1;
};
