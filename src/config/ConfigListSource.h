// The settings browser's list: one entry per built-in default with the value the store gives now,
// searched by any part of its full name, and the two ways the editor writes an entry back (the typed
// value, or the built-in default). The source feeds the Config module's result list
// (ConfigModule::GetResultList); its preload and its searches run on the type-ahead workers, the
// editor's writes on the user-interface thread.
//
// Threads: Load fills the entries before any search (the preload worker, then the search worker; the
// list's handshake orders them); Search only reads them. Reads and writes of settings take the store's
// own lock; the source takes none.
#pragma once

#include <cstdint>

#include "dqorutil/CResultEntry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/TypeAheadSource.h"

class ConfigStore;

// One setting as the browser shows and edits it. A string entry is one whose default has a text.
struct ConfigEntry {
    // Text settings longer than this are cut, when read and when stored.
    static constexpr uint32_t kMaxValueChars = 511;

    CWideString fullName;
    CWideString section;
    CWideString key;
    int32_t intValue = 0;
    CWideString stringValue;
    int32_t intDefault = 0;
    // The default table's own text; null for an integer setting.
    const char* stringDefault = nullptr;

    bool IsString() const { return stringDefault != nullptr; }
    // Writes the value into the user layer; the setter's answer (0 without a store).
    int Store() const;
};

// The editor's OK: an integer entry takes the text read as a decimal number (blanks and a sign first;
// reading stops at the first other character; 0 when no digit comes; beyond 32 bits the nearer limit),
// a string entry the text as it is. Stores a copy; the entry given stays as it was. Store's answer.
int ConfigEntry_Confirm(const ConfigEntry& entry, const CWideString& text);
// The editor's reset: the built-in default stored, whatever the user layer holds. Store's answer.
int ConfigEntry_Reset(const ConfigEntry& entry);

// What a row of the browser carries: its display text and a copy of the entry.
class ConfigListItem final : public CResultEntry {
public:
    // The kind the editor looks for before it opens a row.
    static constexpr int32_t kKind = 7;

    ConfigListItem(const CWideString& text, const CWideString& secondText, const ConfigEntry& entry);
    // Rows are the same setting when their full names are (letter case aside).
    int IsSameAs(const CResultEntry& other) const override;

    ConfigEntry entry;

private:
    ResultMatchInfo m_info;
};

class ConfigListSource final : public TypeAheadSource {
public:
    static constexpr int32_t kSourceKind = 15;
    static constexpr uint32_t kEntriesGrowBy = 8;

    ConfigListSource();
    void Destroy() override;
    // Load: the entries from the built-in defaults, with the store's current values.
    void Preload() override { Load(); }
    void Load();
    // The same from the store given; null (no Config module, no store) leaves the entries empty.
    void LoadFrom(ConfigStore* store);
    // Every entry whose full name holds text (letter case aside; an empty text holds in every name).
    void Search(const CWideString& text) override;

    // "<full name>\nValue: <value>".
    static CWideString FormatEntry(const ConfigEntry& entry);
    // Wraps a copy of the entry in an item and offers it to the listener; 0 when nothing took it.
    int AddItem(const CWideString& text, const CWideString& secondText, const ConfigEntry& entry);

    uint32_t Count() const { return m_entries.Count(); }
    const ConfigEntry* EntryAt(uint32_t i) const { return m_entries.GetAt(i); }

    ~ConfigListSource() override = default;

private:
    OwnedPtrArray<ConfigEntry> m_entries{kEntriesGrowBy};
};
