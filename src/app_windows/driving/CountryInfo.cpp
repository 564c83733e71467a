/*
 * Looks up one country's entry in an XML list and copies its values into a record. ReadCountryInfo
 * loads the file and hands its bytes to ReadCountryInfoText, which checks size and nesting, parses
 * a terminated copy and lets FindEntry and ReadValues walk the tree. Values are found by their
 * position after the code element, not by name, so the order of elements in the file matters. The
 * caller's record changes only when an entry matched.
 */
#include "app_windows/driving/CountryInfo.h"

#include <cstring>
#include <mutex>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MarkupBounds.h"
#include "ixml.h"
#include "qorapp/qorroadside/RoadsideClubs.h"

namespace {

constexpr char kInfoFolderKey[] = "LRInfoDir";
constexpr char16_t kFileName[] = u"countryinfo.xml";
constexpr char kListElement[] = "Countries";
constexpr char kEntryElement[] = "CountryInfo";
// What the parser may build of a file: a country list holds a few elements per country.
constexpr uint32_t kMaxElements = 16384;
constexpr uint32_t kMaxDepth = 16;
constexpr char kInvalidCharacter = 'X';
// Must equal the number of fields listed in ReadValues, which are the siblings read after the
// code.
constexpr int32_t kValueCount = 6;

std::once_flag g_relaxed;

// The text an element holds (its first child's value), or a text node's own; null without one.
const char* NodeText(IXML_Node* node) {
    if (node == nullptr) return nullptr;
    if (ixmlNode_getNodeType(node) == eTEXT_NODE) return ixmlNode_getNodeValue(node);
    IXML_Node* first = ixmlNode_getFirstChild(node);
    return first != nullptr ? ixmlNode_getNodeValue(first) : nullptr;
}

void ReadValues(IXML_Node* codeNode, CountryInfo* record) {
    // This is the order of the values in the file, which differs from the order of the members in
    // CountryInfo. Reordering it would put values into the wrong fields.
    CWideString* const fields[kValueCount] = {&record->name,     &record->drivingSide, &record->currency,
                                              &record->units,    &record->fifth,       &record->signStyle};
    IXML_Node* node = codeNode;
    for (int32_t i = 0; i < kValueCount; ++i) {
        // Steps forward before reading, because the walk starts on the code element itself.
        node = ixmlNode_getNextSibling(node);
        if (node == nullptr) return;
        const char* text = NodeText(node);
        // An empty element keeps the field's old value but still uses up its place: with an empty
        // third value the currency stays as it was and the fourth is still read as units.
        if (text == nullptr) continue;
        CWideString* field = fields[i];
        if (field == &record->drivingSide)
            field->Assign(std::strcmp(text, "R") == 0 ? u"right" : u"left");
        else if (field == &record->units)
            field->Assign(std::strcmp(text, "1") == 0 ? u"km" : u"miles");
        else
            field->AssignNarrow(text);
    }
}

int32_t FindEntry(IXML_Document* document, CountryInfo* record, int32_t code) {
    IXML_NodeList* lists = ixmlDocument_getElementsByTagName(document, kListElement);
    IXML_Node* list = lists != nullptr ? ixmlNodeList_item(lists, 0) : nullptr;
    // Frees only the list object; the nodes belong to the document, so the element taken from it
    // stays valid.
    if (lists != nullptr) ixmlNodeList_free(lists);
    if (list == nullptr) return 0;
    IXML_NodeList* entries = ixmlElement_getElementsByTagName(reinterpret_cast<IXML_Element*>(list), kEntryElement);
    if (entries == nullptr) return 0;
    int32_t found = 0;
    const unsigned long count = ixmlNodeList_length(entries);
    // The walk stops at the first entry of the code: a later one of the same code is never read.
    for (unsigned long i = 0; i < count && code != 0; ++i) {
        IXML_Node* first = ixmlNode_getFirstChild(ixmlNodeList_item(entries, i));
        if (first == nullptr || ParseRoadsideCountryCode(NodeText(first)) != code) continue;
        ReadValues(first, record);
        found = 1;
        break;
    }
    ixmlNodeList_free(entries);
    return found;
}

} // namespace

void RelaxCountryInfoParser() {
    // The relaxed mode is a global setting of the parser, so one call per process is enough; later
    // callers pass straight through.
    std::call_once(g_relaxed, [] { ixmlRelaxParser(kInvalidCharacter); });
}

int32_t ReadCountryInfoText(const char* bytes, size_t size, CountryInfo* record, int32_t code) {
    // The upper limit is checked before the allocation below adds one byte for the terminator.
    if (bytes == nullptr || record == nullptr || code == 0 || size == 0 || size > kCountryInfoMaxBytes) return 0;
    RelaxCountryInfoParser();
    // The parser wants a terminated text; a zero byte inside ends the document there.
    auto* text = static_cast<char*>(AllocBlock(size + 1, nullptr, true, false));
    if (text == nullptr) return 0;
    std::memcpy(text, bytes, size);
    text[size] = 0;
    // Runs before the parser, so a text with too many elements or too deep a nesting never gets a
    // tree built for it.
    if (!MarkupWithinBounds(text, kMaxElements, kMaxDepth)) {
        ProgramFree(text);
        return 0;
    }
    IXML_Document* document = nullptr;
    const int parsed = ixmlParseBufferEx(text, &document);
    // Freed before the result is looked at, so success and failure both release it; the parsed
    // tree holds its own strings.
    ProgramFree(text);
    if (parsed != IXML_SUCCESS || document == nullptr) {
        if (document != nullptr) ixmlDocument_free(document);
        return 0;
    }
    // Read into a copy: a record is changed only by an entry that was found.
    CountryInfo read = *record;
    const int32_t found = FindEntry(document, &read, code);
    ixmlDocument_free(document);
    if (found) *record = read;
    return found;
}

int32_t ReadCountryInfo(CountryInfo* record, int32_t code) {
    if (record == nullptr || code == 0) return 0;
    CWideString path;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(kInfoFolderKey, path, true);
    if (path.IsEmpty()) return 0;
    // No separator is added, so the configured folder text must already end in one.
    path.Append(kFileName);
    CFileSystem* files = DQorUtil::Instance().GetFileSystem();
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (files == nullptr ||
        files->ReadWholeFile(path.GetBuffer(), &bytes, &size, kCountryInfoMaxBytes) != CFileSystem::kFileRead)
        return 0;
    const int32_t found = ReadCountryInfoText(reinterpret_cast<const char*>(bytes), size, record, code);
    // The buffer that the file read handed over is owned here and released whether or not the
    // entry was found.
    ProgramFree(bytes);
    return found;
}
