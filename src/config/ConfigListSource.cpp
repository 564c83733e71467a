#include "config/ConfigListSource.h"

#include <climits>

#include "config/ConfigStore.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CHeap.h"

namespace {

// Setting paths and text values, terminator included.
constexpr size_t kTextBytes = 4 * ConfigEntry::kMaxValueChars + 1;
constexpr uint32_t kDefaultsGrowBy = 64;
constexpr const char16_t* kValueLine = u"\nValue: ";

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// At most kMaxValueChars units, never ending in the first half of a pair.
CWideString CutValue(const CWideString& text) {
    if (text.GetLength() <= ConfigEntry::kMaxValueChars) return text;
    uint32_t keep = ConfigEntry::kMaxValueChars;
    if (IsHighSurrogate(text.GetBuffer()[keep - 1])) --keep;
    return text.Mid(0, int32_t(keep));
}

// Blanks and a sign, then decimal digits up to the first other character; the nearer 32-bit limit
// beyond them.
int32_t ReadDecimal(const CWideString& text) {
    const char16_t* p = text.GetBuffer();
    const char16_t* end = p + text.GetLength();
    while (p < end && (*p == u' ' || *p == u'\t')) ++p;
    bool negative = false;
    if (p < end && (*p == u'-' || *p == u'+')) negative = *p++ == u'-';
    int64_t value = 0;
    for (; p < end && *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + (*p - u'0');
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return int32_t(value);
}

} // namespace

// ---- ConfigEntry ----

int ConfigEntry::Store() const {
    const CWideString sectionText = section, keyText = key;
    const char* sectionName = sectionText.GetNarrowText();
    const char* keyName = keyText.GetNarrowText();
    if (IsString()) {
        const CWideString value = CutValue(stringValue);
        return Config_SetUserString(sectionName, keyName, value.GetNarrowText());
    }
    return Config_SetUserInt(sectionName, keyName, intValue);
}

int ConfigEntry_Confirm(const ConfigEntry& entry, const CWideString& text) {
    ConfigEntry edited = entry;
    if (edited.IsString()) edited.stringValue = text;
    else edited.intValue = ReadDecimal(text);
    return edited.Store();
}

int ConfigEntry_Reset(const ConfigEntry& entry) {
    ConfigEntry reset = entry;
    if (reset.IsString()) reset.stringValue.AssignNarrow(reset.stringDefault);
    else reset.intValue = reset.intDefault;
    return reset.Store();
}

// ---- ConfigListItem ----

ConfigListItem::ConfigListItem(const CWideString& text, const CWideString& secondText, const ConfigEntry& entry)
    : CResultEntry(text, secondText, 0, false, &m_info), entry(entry) {
    m_info.kind = kKind;
}

int ConfigListItem::IsSameAs(const CResultEntry& other) const {
    if (other.Kind() != kKind) return Kind() < other.Kind() ? -1 : 1;
    return entry.fullName.Compare(static_cast<const ConfigListItem&>(other).entry.fullName, true);
}

// ---- ConfigListSource ----

ConfigListSource::ConfigListSource() {
    kind = kSourceKind;
}

void ConfigListSource::Destroy() {
    HeapDelete(this);
}

void ConfigListSource::Load() {
    LoadFrom(GetConfigStore());
}

void ConfigListSource::LoadFrom(ConfigStore* store) {
    m_entries.ClearFrom(0);
    if (store == nullptr) return;
    CDynArray<const ConfigDefaultEntry*> defaults(kDefaultsGrowBy);
    if (!store->ListDefaults(defaults)) return;
    // Off the stack: the workers' stacks are small.
    struct Scratch {
        char text[kTextBytes];
        char section[kTextBytes];
    };
    Scratch* scratch = HeapNew<Scratch>();
    if (scratch == nullptr) return;
    char* text = scratch->text;
    char* section = scratch->section;
    for (uint32_t i = 0; i < defaults.Count() && !progress.IsCancelled(); ++i) {
        const ConfigDefaultEntry* row = defaults.Data()[i];
        if (row == nullptr || row->key == nullptr) continue;
        ConfigEntry* entry = HeapNew<ConfigEntry>();
        if (entry == nullptr) continue;
        entry->fullName.AssignNarrow(row->key);
        const char* cut = row->key;
        while (*cut != 0 && *cut != '\\') ++cut;
        const size_t sectionBytes = size_t(cut - row->key) < kTextBytes ? size_t(cut - row->key) : kTextBytes - 1;
        for (size_t b = 0; b < sectionBytes; ++b) section[b] = row->key[b];
        section[sectionBytes] = 0;
        const char* keyName = *cut == '\\' ? cut + 1 : cut;
        entry->section.AssignNarrow(section);
        entry->key.AssignNarrow(keyName);
        entry->intDefault = row->intValue;
        entry->stringDefault = row->text;
        if (entry->IsString()) {
            store->GetString(section, keyName, text, kTextBytes);
            entry->stringValue = CutValue([&] {
                CWideString value;
                value.AssignNarrow(text);
                return value;
            }());
        } else {
            entry->intValue = store->GetInt(section, keyName);
        }
        if (m_entries.Append(entry) == CPtrArray::kFailed) HeapDelete(entry);
    }
    HeapDelete(scratch);
}

void ConfigListSource::Search(const CWideString& text) {
    if (listener != nullptr) listener->Hold(1);
    const CWideString empty;
    for (uint32_t i = 0; i < m_entries.Count() && !progress.IsCancelled(); ++i) {
        const ConfigEntry* entry = m_entries.GetAt(i);
        if (entry == nullptr) continue;
        if (!text.IsEmpty() && entry->fullName.Find(text.GetBuffer(), 0, true) < 0) continue;
        AddItem(FormatEntry(*entry), empty, *entry);
    }
    if (listener != nullptr) listener->Hold(0);
}

CWideString ConfigListSource::FormatEntry(const ConfigEntry& entry) {
    CWideString line = entry.fullName;
    line.Append(kValueLine);
    line.Append(entry.IsString() ? entry.stringValue : CWideString::FromInt(entry.intValue));
    return line;
}

int ConfigListSource::AddItem(const CWideString& text, const CWideString& secondText, const ConfigEntry& entry) {
    if (listener == nullptr) return 0;
    ConfigListItem* item = HeapNew<ConfigListItem>(text, secondText, entry);
    if (item == nullptr) return 0;
    // The list takes a reference of its own; the bracket frees the item when it declined.
    item->AddRef();
    const int taken = listener->Deliver(item);
    item->Release();
    return taken;
}
