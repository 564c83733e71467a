// The configuration text format of the settings layers (".cfg") and the style files (".sty"): the reader,
// the in-memory tree and the writer.
//
// A file is bracketed section headers, whose names may hold backslashes for nested sections, followed
// by key lines: a quoted name, "=", then a quoted text or an integer (decimal, 0x hexadecimal or leading-0
// octal). Every file read becomes one top-level section named after the file, so the path user\GPS is
// the section GPS of user.cfg. Names compare without regard to letter case and are kept sorted; the
// spelling that stays is the first one read. Lines hold at most 255 bytes, when read and when written.
//
// The tree only grows while its owner lives: nodes are never unlinked or freed before Destroy, which is
// what lets a section cursor walk siblings without the owner's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"

struct CfgKey;

struct CfgSection {
    // Allocated on its own, not inside an arena block; the name then is too.
    bool heapOwned;
    // Top level only: the file exists but could not be read. The section holds the changes made
    // meanwhile; the file is read again at the next lookup and never written before that succeeds.
    bool unread;
    char* name;
    CfgKey* firstKey;
    CfgSection* next;
    CfgSection* firstChild;
};

struct CfgKey {
    static constexpr uint32_t kTypeMask = 0x0F;
    static constexpr uint32_t kText = 1;
    static constexpr uint32_t kInteger = 2;
    static constexpr uint32_t kShowMask = 0xF0;
    // An integer that was read, and is written back, in hexadecimal.
    static constexpr uint32_t kShowHex = 0x10;

    CfgKey* next;
    // A key changed from one type to the other keeps the stale value of the old type; only these
    // flags decide what is read and written.
    uint32_t typeFlags;
    int32_t intValue;
    char* text;
    char* name;
    // The node and its name were allocated on their own.
    bool nodeOwned;
    bool textOwned;

    bool IsText() const { return (typeFlags & kTypeMask) == kText; }
    bool IsInteger() const { return (typeFlags & kTypeMask) == kInteger; }
};

// Zero-filled blocks that the nodes, names and texts of one file's build pass are cut from, so a file
// costs one allocation. Outside a build pass there is no current block and nodes go to the heap.
class CfgNodeArena {
public:
    static constexpr uint32_t kBlockListGrowBy = 4;
    // Pieces keep pointer alignment, since nodes follow names in a block.
    static constexpr size_t kAlign = alignof(void*);

    CfgNodeArena() = default;
    ~CfgNodeArena() { Clear(); }
    CfgNodeArena(const CfgNodeArena&) = delete;
    CfgNodeArena& operator=(const CfgNodeArena&) = delete;

    static size_t Cost(size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

    // Adds a block and makes it current; 0 when memory runs out (nodes then come from the heap).
    int AddBlock(size_t bytes);
    void EndBuild() { m_current = -1; }
    // Bytes from the current block, or null when there is none or it lacks room.
    void* Take(size_t bytes);
    // Frees every block.
    void Clear();

private:
    struct Block {
        uint8_t* data;
        size_t size;
        size_t used;
    };

    int32_t m_current = -1;
    CDynArray<Block> m_blocks{kBlockListGrowBy};
};

class CfgTree {
public:
    // Every line buffer: at most 255 bytes and a terminator.
    static constexpr size_t kLineBytes = 256;
    static constexpr size_t kMaxLineBytes = kLineBytes - 1;
    // The writer grows its text in steps of this many bytes.
    static constexpr uint32_t kWriteGrowBy = 1024;

    static constexpr int kFileCfg = 0;
    static constexpr int kFileSty = 1;

    // The folders where a style file is looked for after the configuration directory: the skin folder,
    // then the "mapstyles" folder of the global add-on folder. The installed data set knows them.
    static constexpr int kStyleSkinFolder = 0;
    static constexpr int kStyleAddonFolder = 1;
    using StyleFolderFn = int (*)(int folder, char* buffer, size_t size);
    static void SetStyleFolderSource(StyleFolderFn source);

    // False for a text holding a line break, a double quote or "=": a text value ends at any of them,
    // so the file cannot carry it. Such a text can be set in the tree, but Save leaves its key out.
    static bool CanHoldText(const char* text);

    // All paths of files start with the configuration directory (kept with a trailing separator).
    explicit CfgTree(const char* configDirectory);
    ~CfgTree() { Destroy(); }
    CfgTree(const CfgTree&) = delete;
    CfgTree& operator=(const CfgTree&) = delete;

    const char* ConfigDirectory() const { return m_configDirectory; }
    CfgSection* Root() const { return m_root; }

    // Answers of Load.
    static constexpr int kLoadRead = 1;
    static constexpr int kLoadMissing = 0;
    // The file exists but could not be read (it is logged); it will be tried again.
    static constexpr int kLoadUnreadable = -1;
    // Answers of SetKey and the setters.
    static constexpr int kKeyChanged = 1;
    static constexpr int kKeyUnchanged = 0; // also an absent key left out on request
    static constexpr int kKeyFailed = -1;   // memory ran out: the value is not in place

    // Reads the file that the path's first component names, unless its top-level section exists and
    // was read. kLoadRead when the section exists afterwards; kLoadMissing when no ".cfg" file was
    // found; kLoadUnreadable when the file is there but could not be read, whose section, if changes
    // made one, stays unread.
    int Load(const char* path, int fileType);
    // How many loads left a file to be looked for again at its next use (one that could not be read, a
    // style file found nowhere): what a lookup answered after one may change with no change made here.
    uint64_t LoadsToRepeat() const { return m_loadsToRepeat; }
    CfgSection* FindSection(const char* path) const;
    CfgKey* FindKey(const char* path, const char* key) const;
    // Finds or creates every component of the path and hands back the last. In count-only mode
    // nothing is created and the bytes that would be needed are added to *size. 1 when at least one
    // component was handled.
    int FindOrCreateSection(const char* path, CfgSection** out, bool countOnly, size_t* size);
    // kKeyChanged when the tree changed, kKeyFailed when the value could not be put in place. An
    // absent key is created unless skipIfAbsent is set.
    int SetKey(CfgSection* section, const char* key, uint32_t typeFlags, int32_t value, const char* text,
               bool skipIfAbsent);
    // Read the path's file if needed, find or create the section, then SetKey; kKeyFailed when the
    // section could not be made. A change to a file that could not be read stays in memory (its
    // section marked unread).
    int SetIntAt(const char* path, const char* key, int32_t value, uint32_t extraFlags, bool skipIfAbsent);
    int SetStringAt(const char* path, const char* key, const char* text, bool skipIfAbsent);
    // Lookups of one file path. The buffer receives at most size - 1 bytes and is emptied first; *found
    // tells whether the key is there as a text (also an empty one). 1 when a non-empty text was found.
    int GetStringAt(const char* path, const char* key, char* buffer, size_t size, int* found, int fileType);
    // 1 when the key is there as an integer.
    int GetIntAt(const char* path, const char* key, int32_t* value, int fileType);

    // Parses one file's bytes into the top-level section fileName. Returns the bytes its nodes need;
    // count-only mode builds nothing. 0 when a section could not be made.
    size_t Parse(const char* data, size_t size, const char* fileName, bool countOnly);
    // The written form of the file of the path's first component. 0 when there is no such top-level
    // section or when memory runs out.
    int Serialize(const char* path, CDynArray<char>& out) const;
    // Writes that file (configuration directory, the name in lower case, ".cfg"). 1 when written; 0
    // for an empty text, a failed write, or a file that exists but was never read (writing it would
    // lose what it holds), each of which leaves the file as it was.
    int Save(const char* path);
    // Frees every node, name and text of the heap and every arena block.
    void Destroy();

private:
    CfgSection* FindTop(const char* name) const;
    CfgSection* NewSection(const char* name);
    CfgKey* NewKey(const char* name);
    char* NewText(const char* text, bool* owned);
    // One of Load's answers; a style file that is missing or unreadable everywhere reads as empty.
    int ReadFile(const char* name, int fileType, char** data, size_t* size) const;
    // Loads the path's file and finds or creates the section, marking the file's section unread when
    // the file could not be read; null when the section could not be made.
    CfgSection* SectionToChange(const char* path);
    int BuildFromBytes(const char* name, const char* data, size_t size, int fileType);
    void ParseLine(const char* line, const char* fileName, bool countOnly, char* sectionPath,
                   CfgSection** current, size_t* total, bool* failed);
    static void WriteSections(const CfgSection* first, const char* parentPath, CDynArray<char>& out,
                              bool* ok);
    static void FreeSections(CfgSection* first);

    char* m_configDirectory = nullptr;
    CfgSection* m_root = nullptr;
    CfgNodeArena m_arena;
    // Set while a file is read into a section that already holds changes: the changes win.
    bool m_keepExistingKeys = false;
    uint64_t m_loadsToRepeat = 0;
};
