#include "widgets/UICfgDecl.h"

#include "widgets/UICfgMgr.h"
#include "widgets/UIGraphics.h"

namespace {

constexpr int32_t kLayoutExtraWide = 8;
constexpr int32_t kLayoutHalfVgaLand = 11;
constexpr const char16_t* kWideSuffix = u"_ws";
constexpr const char16_t* kLandscapeSuffix = u"_ls";
constexpr int32_t kNotFound = -1;

int32_t DigitValue(char16_t c, int32_t base) {
    int32_t v = -1;
    if (c >= u'0' && c <= u'9') v = c - u'0';
    else if (c >= u'a' && c <= u'f') v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') v = c - u'A' + 10;
    return v < base ? v : -1;
}

int16_t Low16(int32_t value) {
    return int16_t(uint16_t(uint32_t(value) & 0xFFFFu));
}

} // namespace

UICfgDecl::UICfgDecl(UICfgMgr* manager, const CWideString& name, const CWideString& path)
    : m_manager(manager), m_name(name), m_path(path) {}

UICfgDecl::~UICfgDecl() {
    ClearValues();
}

void UICfgDecl::ClearValues() {
    for (uint32_t i = 0; i < m_strings.Count(); ++i)
        m_manager->DeleteStringEntry(m_strings[i]);
    m_strings.SetCount(0);
    m_ints.SetCount(0);
}

const UICfgDecl::StringEntry* UICfgDecl::FindString(uint16_t key) const {
    for (uint32_t i = 0; i < m_strings.Count(); ++i)
        if (m_strings[i]->key == key) return m_strings[i];
    return nullptr;
}

const UICfgDecl::IntEntry* UICfgDecl::FindInt(uint16_t key) const {
    for (uint32_t i = 0; i < m_ints.Count(); ++i)
        if (m_ints[i].key == key) return &m_ints[i];
    return nullptr;
}

// The layout suffix first, then the class's fallback suffix, then the key itself.
template <class Lookup> int32_t UICfgDecl::VariantKey(const CWideString& key, Lookup found) const {
    const int32_t layoutClass = GetUIGraphics().LayoutClass();
    const char16_t* suffix = LayoutSuffixOfClass(layoutClass);
    if (suffix != nullptr) {
        const char16_t* fallback = layoutClass == kLayoutExtraWide     ? kWideSuffix
                                   : layoutClass == kLayoutHalfVgaLand ? kLandscapeSuffix
                                                                       : nullptr;
        for (const char16_t* s : {suffix, fallback}) {
            if (s == nullptr) continue;
            CWideString variant(key);
            variant.Append(s);
            const uint16_t id = m_manager->GetKeyId(variant);
            if (found(id)) return id;
        }
    }
    const uint16_t id = m_manager->GetKeyId(key);
    return found(id) ? id : kNotFound;
}

int32_t UICfgDecl::GetInt(const CWideString& key, int32_t defaultValue) const {
    const int32_t id = VariantKey(key, [this](uint16_t k) { return FindInt(k) != nullptr; });
    return id == kNotFound ? defaultValue : FindInt(uint16_t(id))->value;
}

const CWideString& UICfgDecl::GetString(const CWideString& key, const CWideString& defaultValue) const {
    const int32_t id = VariantKey(key, [this](uint16_t k) { return FindString(k) != nullptr; });
    return id == kNotFound ? defaultValue : FindString(uint16_t(id))->value;
}

int32_t ParseRectNumber(const char16_t* piece, uint32_t length) {
    bool hex = false;
    for (uint32_t i = 0; i < length && !hex; ++i)
        hex = piece[i] == u'x';
    uint32_t at = 0;
    bool negative = false;
    if (at < length && (piece[at] == u'-' || piece[at] == u'+')) negative = piece[at++] == u'-';
    const int32_t base = hex ? 16 : 10;
    if (hex && at + 1 < length && piece[at] == u'0' && piece[at + 1] == u'x') at += 2;
    uint32_t value = 0;
    for (; at < length; ++at) {
        const int32_t digit = DigitValue(piece[at], base);
        if (digit < 0) break;
        value = value * uint32_t(base) + uint32_t(digit);
    }
    return int32_t(negative ? 0u - value : value);
}

ShortRect UICfgDecl::GetRect(const CWideString& key, const ShortRect& defaultValue) const {
    static const CWideString kEmpty;
    const CWideString& text = GetString(key, kEmpty);
    if (text.IsEmpty()) return defaultValue;
    int32_t numbers[kRectMaxNumbers] = {};
    uint32_t count = 0;
    const char16_t* p = text.GetBuffer();
    const uint32_t n = text.GetLength();
    uint32_t at = 0;
    while (at < n && count < kRectMaxNumbers) {
        while (at < n && p[at] == u' ')
            ++at;
        const uint32_t start = at;
        while (at < n && p[at] != u' ')
            ++at;
        if (at == start) break;
        const uint32_t length = at - start < kRectPieceChars ? at - start : kRectPieceChars;
        numbers[count++] = ParseRectNumber(p + start, length);
    }
    if (count != 4) return ShortRect{0, 0, 0, 0};
    UIGraphics& graphics = GetUIGraphics();
    const int16_t left = Low16(graphics.ScaleX(Low16(numbers[0])));
    const int16_t top = Low16(graphics.ScaleY(Low16(numbers[1])));
    const int16_t width = Low16(graphics.ScaleX(Low16(numbers[2])));
    const int16_t height = Low16(graphics.ScaleY(Low16(numbers[3])));
    return ShortRect{left, top, Low16(left + width), Low16(top + height)};
}

bool UICfgDecl::SetIntById(uint16_t key, int32_t value, bool replace) {
    if (replace) {
        for (uint32_t i = 0; i < m_ints.Count(); ++i) {
            if (m_ints[i].key == key) {
                m_ints[i].value = Low16(value);
                return true;
            }
        }
    }
    return m_ints.Append(IntEntry{key, Low16(value)}) != CDynArray<IntEntry>::kFailed;
}

bool UICfgDecl::SetStringById(uint16_t key, const CWideString& value, bool replace) {
    CWideString stored(value);
    if (stored.GetLength() > 1 && stored.GetBuffer()[0] == u'~') stored.DeleteAt(0);
    if (replace) {
        for (uint32_t i = 0; i < m_strings.Count(); ++i) {
            if (m_strings[i]->key == key) {
                m_strings[i]->value = stored;
                return true;
            }
        }
    }
    UICfgDecl::StringEntry* entry = m_manager->NewStringEntry(key, stored);
    if (entry == nullptr) return false;
    if (m_strings.Append(entry) == CDynArray<StringEntry*>::kFailed) {
        m_manager->DeleteStringEntry(entry);
        return false;
    }
    return true;
}

bool UICfgDecl::SetInt(const CWideString& key, int32_t value, bool replace) {
    return SetIntById(m_manager->GetKeyId(key), value, replace);
}

bool UICfgDecl::SetString(const CWideString& key, const CWideString& value, bool replace) {
    return SetStringById(m_manager->GetKeyId(key), value, replace);
}

UICfgDecl* UICfgDecl::FindChild(const CWideString& name) const {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (m_children[i]->Name().Equals(name)) return m_children[i];
    return nullptr;
}
