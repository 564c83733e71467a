// One declaration of a UI configuration document: a named section with its typed key values, its
// children in document order and its parent. Declarations are made and owned by the UI configuration
// manager (UICfgMgr.h); widgets read them through the typed getters, which look a key up under the
// display's layout-class variants first.
//
// Keys are stored as the manager's 16-bit key ids. A key may be stored more than once; every look-up
// answers the first. Registered declarations are read without a lock and changed (Set* with replace)
// only on the user-interface thread.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/Rect.h"

class UICfgMgr;

class UICfgDecl {
public:
    static constexpr uint32_t kGrowBy = 8;
    // Pieces of a rectangle text longer than this are read only this far.
    static constexpr uint32_t kRectPieceChars = 31;
    // At most this many numbers of a rectangle text are read.
    static constexpr uint32_t kRectMaxNumbers = 8;

    struct StringEntry {
        uint16_t key;
        CWideString value;
    };
    struct IntEntry {
        uint16_t key;
        int16_t value;
    };

    UICfgDecl(UICfgMgr* manager, const CWideString& name, const CWideString& path);
    ~UICfgDecl();
    UICfgDecl(const UICfgDecl&) = delete;
    UICfgDecl& operator=(const UICfgDecl&) = delete;

    // The value of the key's first entry, searched under the layout-class variants, else the default.
    int32_t GetInt(const CWideString& key, int32_t defaultValue) const;
    // The stored string, or the default object itself.
    const CWideString& GetString(const CWideString& key, const CWideString& defaultValue) const;
    // "x y w h" (decimal, or hexadecimal for pieces holding an "x") scaled to the screen; any other
    // count of numbers gives an empty rectangle at 0, 0; an empty or absent text the default as it is.
    ShortRect GetRect(const CWideString& key, const ShortRect& defaultValue) const;

    // With replace the key's first entry is overwritten when there is one; otherwise appended.
    // SetString drops a leading "~" from a value longer than one character. False when no entry could
    // be stored.
    bool SetInt(const CWideString& key, int32_t value, bool replace);
    bool SetString(const CWideString& key, const CWideString& value, bool replace);
    // The same by key id (the parser's path).
    bool SetIntById(uint16_t key, int32_t value, bool replace);
    bool SetStringById(uint16_t key, const CWideString& value, bool replace);

    // The first child whose name equals name exactly, or null.
    UICfgDecl* FindChild(const CWideString& name) const;

    const CWideString& Name() const { return m_name; }
    const CWideString& Path() const { return m_path; }
    UICfgDecl* Parent() const { return m_parent; }
    uint32_t ChildCount() const { return m_children.Count(); }
    UICfgDecl* Child(uint32_t i) const { return i < m_children.Count() ? m_children[i] : nullptr; }
    uint32_t StringCount() const { return m_strings.Count(); }
    const StringEntry* StringAt(uint32_t i) const { return i < m_strings.Count() ? m_strings[i] : nullptr; }
    uint32_t IntCount() const { return m_ints.Count(); }
    const IntEntry* IntAt(uint32_t i) const { return i < m_ints.Count() ? &m_ints[i] : nullptr; }

    // The first entry of the key id, or null.
    const StringEntry* FindString(uint16_t key) const;
    const IntEntry* FindInt(uint16_t key) const;

    // The manager's building steps.
    void SetParent(UICfgDecl* parent) { m_parent = parent; }
    bool AddChild(UICfgDecl* child) { return m_children.Append(child) != CDynArray<UICfgDecl*>::kFailed; }
    // Drops every key entry (the children stay).
    void ClearValues();

private:
    // The key id under which the key (or a variant of it) has an entry of the kind, or -1.
    template <class Lookup> int32_t VariantKey(const CWideString& key, Lookup found) const;

    UICfgMgr* m_manager;
    CWideString m_name;
    CWideString m_path;
    CDynArray<StringEntry*> m_strings{kGrowBy};
    CDynArray<IntEntry> m_ints{kGrowBy};
    CDynArray<UICfgDecl*> m_children{kGrowBy};
    UICfgDecl* m_parent = nullptr;
};

// One number of a rectangle text as GetRect reads it: base 16 when the piece holds an "x" (an "0x"
// prefix allowed), else base 10, an optional sign, up to the first character that is not a digit.
int32_t ParseRectNumber(const char16_t* piece, uint32_t length);
