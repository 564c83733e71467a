#include "platform/contacts/ContactStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/fs/DeviceFiles.h"
#include "platform/registry/Registry.h"

namespace platform::contacts {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kCardSuffix = ".vcf";
// ADR's components: post-office box, extended address, street, locality, region, postal code, country.
constexpr size_t kAdrComponents = 7;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

void AppendCapped(std::string& to, std::string_view what) {
    if (to.size() < kMaxValueBytes) to.append(what.substr(0, kMaxValueBytes - to.size()));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "=XX" becomes its byte; an '=' that starts no such pair stays as it is (a broken value loses
// nothing it does not have to).
std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Valid UTF-8 of the text: every byte that starts no well-formed sequence becomes '?'.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t min = 0;
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, min = 0x10000;
        bool ok = length > 0 && i + length <= text.size();
        uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; ok && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (ok && length > 1) ok = code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (ok) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

// A text value's escapes (vCard 3.0 and 4.0): "\n" a line feed, "\," "\;" "\\" the character.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value split at every ';' that no backslash escapes, each part unescaped.
std::vector<std::string> SplitComponents(std::string_view value, size_t most) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= value.size() && parts.size() + 1 < most; ++i) {
        if (i < value.size() && value[i] == '\\') {
            ++i;
            continue;
        }
        if (i == value.size()) break;
        if (value[i] == ';') {
            parts.push_back(Unescape(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(Unescape(value.substr(std::min(start, value.size()))));
    return parts;
}

// One content line taken apart: the property name (without its group), its parameters as written,
// and its value.
struct Property {
    std::string name;
    std::vector<std::string> params;
    std::string value;
};

bool SplitLine(const std::string& line, Property* out) {
    // The name and parameters end at the first ':' outside a quoted parameter value.
    size_t colon = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos) return false;
    const std::string_view head(line.data(), colon);
    size_t at = 0;
    std::vector<std::string> pieces;
    quoted = false;
    for (size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"') quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            pieces.emplace_back(head.substr(at, i - at));
            at = i + 1;
        }
    }
    std::string name = pieces.front();
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    out->name = name;
    out->params.assign(pieces.begin() + 1, pieces.end());
    out->value = line.substr(colon + 1);
    return true;
}

// True when a parameter names the type (TYPE=home,work, TYPE="home", or 2.1's bare HOME).
bool HasType(const Property& property, std::string_view type) {
    for (const std::string& param : property.params) {
        std::string_view list = param;
        if (const size_t eq = list.find('='); eq != std::string_view::npos) {
            if (!EqualsNoCase(list.substr(0, eq), "type")) continue;
            list.remove_prefix(eq + 1);
        }
        size_t at = 0;
        for (size_t i = 0; i <= list.size(); ++i) {
            if (i == list.size() || list[i] == ',') {
                std::string_view one = list.substr(at, i - at);
                if (!one.empty() && one.front() == '"') one.remove_prefix(1);
                if (!one.empty() && one.back() == '"') one.remove_suffix(1);
                if (EqualsNoCase(one, type)) return true;
                at = i + 1;
            }
        }
    }
    return false;
}

bool ParamIs(const Property& property, std::string_view name, std::string_view value) {
    for (const std::string& param : property.params) {
        const size_t eq = param.find('=');
        if (eq == std::string::npos) {
            if (name == "encoding" && EqualsNoCase(param, value)) return true; // 2.1's bare QUOTED-PRINTABLE
            continue;
        }
        std::string_view v = std::string_view(param).substr(eq + 1);
        if (!v.empty() && v.front() == '"') v.remove_prefix(1);
        if (!v.empty() && v.back() == '"') v.remove_suffix(1);
        if (EqualsNoCase(std::string_view(param).substr(0, eq), name) && EqualsNoCase(v, value)) return true;
    }
    return false;
}

bool IsQuotedPrintable(const std::string& line) {
    Property property;
    return SplitLine(line, &property) && ParamIs(property, "encoding", "quoted-printable");
}

// The value as UTF-8 text: quoted-printable decoded, a Latin-1 charset converted, then made valid.
std::string TextOf(const Property& property) {
    std::string value = property.value;
    if (ParamIs(property, "encoding", "quoted-printable")) value = DecodeQuotedPrintable(value);
    if (ParamIs(property, "charset", "iso-8859-1") || ParamIs(property, "charset", "windows-1252"))
        value = Latin1ToUtf8(value);
    value = ValidUtf8(value);
    // Converted text may have grown past the bound: cut at a character's start.
    if (value.size() > kMaxValueBytes) {
        size_t cut = kMaxValueBytes;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        value.resize(cut);
    }
    return value;
}

int AddressKindOf(const Property& property) {
    if (HasType(property, "home")) return kAddressHome;
    if (HasType(property, "work")) return kAddressWork;
    return kAddressOther;
}

void Apply(const Property& property, ContactCard* card, std::string* nameFromN) {
    const std::string& n = property.name;
    if (EqualsNoCase(n, "FN")) {
        if (card->name.empty()) card->name = Unescape(TextOf(property));
    } else if (EqualsNoCase(n, "N")) {
        if (!nameFromN->empty()) return;
        const std::vector<std::string> parts = SplitComponents(TextOf(property), 5);
        const std::string family = parts.size() > 0 ? parts[0] : std::string();
        const std::string given = parts.size() > 1 ? parts[1] : std::string();
        *nameFromN = given.empty() ? family : family.empty() ? given : given + " " + family;
    } else if (EqualsNoCase(n, "TEL")) {
        std::string number = Unescape(TextOf(property));
        if (number.size() > 4 && EqualsNoCase(std::string_view(number).substr(0, 4), "tel:")) number.erase(0, 4);
        if (card->phone.empty()) card->phone = number;
        if (card->mobile.empty() && (HasType(property, "cell") || HasType(property, "mobile"))) card->mobile = number;
    } else if (EqualsNoCase(n, "EMAIL")) {
        if (card->email.empty()) card->email = Unescape(TextOf(property));
    } else if (EqualsNoCase(n, "ADR")) {
        PostalAddress& address = card->addresses[AddressKindOf(property)];
        if (!address.street.empty() || !address.city.empty() || !address.postalCode.empty()) return;
        std::vector<std::string> parts = SplitComponents(TextOf(property), kAdrComponents);
        parts.resize(kAdrComponents);
        address.street = parts[2];
        address.city = parts[3];
        address.state = parts[4];
        address.postalCode = parts[5];
        address.country = parts[6];
    }
}

} // namespace

bool ParseVCard(const char* data, size_t size, ContactCard* out) {
    *out = ContactCard{};
    if (data == nullptr) return false;
    const std::string_view text(data, std::min(size, kMaxCardBytes));
    bool inCard = false;
    bool done = false;
    std::string nameFromN;
    std::string line;
    bool haveLine = false;
    int quotedPrintable = -1; // of the logical line: unknown until a soft break asks
    // Ends the logical line gathered so far: its property applied when it belongs to the card.
    auto finish = [&]() {
        if (!haveLine) return;
        haveLine = false;
        Property property;
        if (!SplitLine(line, &property)) return;
        if (!inCard) {
            inCard = EqualsNoCase(property.name, "BEGIN") && EqualsNoCase(property.value, "VCARD");
            return;
        }
        if (EqualsNoCase(property.name, "END") && EqualsNoCase(property.value, "VCARD")) {
            done = true;
            return;
        }
        Apply(property, out, &nameFromN);
    };
    size_t at = 0;
    while (at < text.size() && !done) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view physical = text.substr(at, end - at);
        at = end + 1;
        if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
        if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') && haveLine) {
            // A folded line continues the one before, less its first blank.
            AppendCapped(line, physical.substr(1));
            continue;
        }
        // Quoted-printable's soft line break: a value ending in '=' goes on in the next line.
        if (haveLine && !line.empty() && line.back() == '=') {
            if (quotedPrintable < 0) quotedPrintable = IsQuotedPrintable(line) ? 1 : 0;
        }
        if (haveLine && !line.empty() && line.back() == '=' && quotedPrintable == 1) {
            line.pop_back();
            AppendCapped(line, physical);
            continue;
        }
        finish();
        if (physical.empty()) continue;
        line.clear();
        AppendCapped(line, physical);
        haveLine = true;
        quotedPrintable = -1;
    }
    if (!done) finish();
    if (out->name.empty()) out->name = ValidUtf8(nameFromN);
    return inCard;
}

bool ReadCardFile(const std::string& hostPath, ContactCard* out) {
    *out = ContactCard{};
    FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (file == nullptr) return false;
    std::string bytes;
    char chunk[16384];
    size_t n = 0;
    while (bytes.size() < kMaxCardBytes && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
    std::fclose(file);
    return ParseVCard(bytes.data(), bytes.size(), out);
}

std::string ContactsFolder() {
    std::string folder;
    if (const char* host = std::getenv(kContactsFolderVariable); host != nullptr && host[0] != 0) {
        folder = host;
    } else if (!fs::ToHostPath(kDeviceContactsFolder, &folder)) {
        return std::string();
    }
    std::error_code error;
    return stdfs::is_directory(folder, error) ? folder : std::string();
}

namespace {

// The host paths of the folder's card files, in the order of their names.
std::vector<std::string> CardFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        const std::string name = it->path().filename().string();
        if (EndsWithNoCase(name, kCardSuffix)) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string SimFolder() {
    const std::string contacts = ContactsFolder();
    if (contacts.empty()) return std::string();
    std::error_code error;
    for (stdfs::directory_iterator it(contacts, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (it->is_directory(kindError) && EqualsNoCase(it->path().filename().string(), kSimFolderName))
            return it->path().string();
    }
    return std::string();
}

} // namespace

bool ContactStore::LogOn() {
    LogOff();
    const std::string folder = ContactsFolder();
    if (folder.empty()) return false;
    m_files = CardFiles(folder);
    m_loggedOn = true;
    return true;
}

void ContactStore::LogOff() {
    m_loggedOn = false;
    m_files.clear();
}

bool ContactStore::GetItem(int32_t number, ContactCard* out) const {
    if (!m_loggedOn || number < 1 || number > ItemCount()) return false;
    return ReadCardFile(m_files[size_t(number - 1)], out);
}

bool SimPhonebook::Open() {
    Close();
    const std::string folder = SimFolder();
    if (folder.empty()) return false;
    uint32_t total = kDefaultSimEntries;
    if (!registry::GetDword(registry::kLocalMachine, kSimSizeKey, kSimSizeValue, &total)) total = kDefaultSimEntries;
    m_total = total;
    m_files = CardFiles(folder);
    if (m_files.size() > m_total) m_files.resize(m_total);
    m_open = true;
    return true;
}

void SimPhonebook::Close() {
    m_open = false;
    m_total = 0;
    m_files.clear();
}

bool SimPhonebook::GetStatus(uint32_t* used, uint32_t* total) const {
    if (!m_open) return false;
    *used = uint32_t(m_files.size());
    *total = m_total;
    return true;
}

bool SimPhonebook::ReadEntry(uint32_t number, SimEntry* out) const {
    if (!m_open || number < 1 || number > m_files.size()) return false;
    ContactCard card;
    if (!ReadCardFile(m_files[number - 1], &card)) return false;
    out->text = card.name;
    out->number = card.phone;
    return true;
}

} // namespace platform::contacts
