/*
 * Wraps one XML element whose attributes can be read and changed by name. The ixml document is the
 * actual state, and m_text is only a printed copy of it: Parse and Set mark that copy stale
 * through m_modified, and GetText prints again when it is. The element belongs to the document, so
 * the two pointers are set and cleared together.
 */
#include "poi/POIAttributes.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "ixml.h"

namespace {

constexpr const char* kElementName = "poi";
constexpr const char* kEndTag = "</poi>";
// The end tag's characters without the closing NUL.
constexpr size_t kEndTagBytes = 6;
constexpr const char* kEmptyElementEnd = "/>";

} // namespace

void POIAttributes::Free() {
    // Freeing the document frees the element with it, so m_element is only cleared.
    if (m_document) ixmlDocument_free(m_document);
    m_document = nullptr;
    m_element = nullptr;
    m_text.Release();
}

bool POIAttributes::Parse(const char* text) {
    // Dropped before anything is tested, so a text that is refused leaves the object empty and not
    // with its former attributes.
    Free();
    m_modified = true;
    if (text == nullptr) return false;
    const char* end = std::strstr(text, kEndTag);
    if (end == nullptr) return false;
    // In "<poi A="1"></poi>xyz" the end tag starts at 11, so 17 bytes are parsed and "xyz" is left
    // out. The block below has one more for the NUL.
    const size_t length = size_t(end - text) + kEndTagBytes;
    char* part = static_cast<char*>(AllocBlock(length + 1, nullptr, true, false));
    if (part == nullptr) return false;
    std::memcpy(part, text, length);
    part[length] = 0;
    IXML_Document* document = nullptr;
    const int parsed = ixmlParseBufferEx(part, &document);
    // The parser builds its own tree, so the copied text is no longer needed, whatever the
    // outcome.
    ProgramFree(part);
    if (parsed != IXML_SUCCESS || document == nullptr) {
        if (document) ixmlDocument_free(document);
        return false;
    }
    IXML_NodeList* found = ixmlDocument_getElementsByTagName(document, kElementName);
    // Readers cut the text at the first end tag, so a place element nested in another could never be
    // read back from what this one prints: such a text is refused as malformed.
    IXML_Node* node = found && ixmlNodeList_length(found) == 1 ? ixmlNodeList_item(found, 0) : nullptr;
    // Frees only the list; the node itself stays in the document.
    if (found) ixmlNodeList_free(found);
    if (node == nullptr) {
        ixmlDocument_free(document);
        return false;
    }
    m_document = document;
    m_element = reinterpret_cast<IXML_Element*>(node);
    return true;
}

CNarrowString POIAttributes::Get(const char* name) const {
    CNarrowString value;
    if (m_element == nullptr || name == nullptr) return value;
    const char* found = ixmlElement_getAttribute(m_element, name);
    // The found text belongs to the document, hence the copy. A missing attribute and an empty one
    // give the same answer.
    if (found) value.Assign(found);
    return value;
}

void POIAttributes::Set(const char* name, const char* value) {
    if (name == nullptr) return;
    if (m_document == nullptr) {
        IXML_Document* document = nullptr;
        if (ixmlDocument_createDocumentEx(&document) != IXML_SUCCESS || document == nullptr) return;
        IXML_Element* element = nullptr;
        if (ixmlDocument_createElementEx(document, kElementName, &element) != IXML_SUCCESS || element == nullptr ||
            ixmlNode_appendChild(reinterpret_cast<IXML_Node*>(document), reinterpret_cast<IXML_Node*>(element)) !=
                IXML_SUCCESS) {
            // An element that was not appended belongs to no tree, so freeing the document would
            // not free it.
            if (element) ixmlElement_free(element);
            ixmlDocument_free(document);
            return;
        }
        // Stored only once the element hangs in the document, so a failure above leaves the object
        // empty.
        m_document = document;
        m_element = element;
    }
    // A null value is stored as an attribute with empty text and does not remove it.
    ixmlElement_setAttribute(m_element, name, value ? value : "");
    m_modified = true;
}

CNarrowString POIAttributes::GetText() {
    if (m_modified && m_element) {
        DOMString printed = ixmlPrintNode(reinterpret_cast<IXML_Node*>(m_element));
        m_text.Release();
        if (printed) {
            // The printer may close an element without children as "<poi .../>": the readers need the
            // end tag.
            size_t n = std::strlen(printed);
            // Trailing blanks and line ends go first, because the test below looks at the last two
            // characters.
            while (n > 0 && (printed[n - 1] == '\n' || printed[n - 1] == '\r' || printed[n - 1] == ' '))
                --n;
            if (n >= 2 && std::strncmp(printed + n - 2, kEmptyElementEnd, 2) == 0) {
                // For "<poi A="1"/>" n is 12: the first 10 characters are kept, then ">" and the
                // end tag follow.
                m_text.Assign(printed, int32_t(n - 2));
                m_text.Append(">");
                m_text.Append(kEndTag);
            } else {
                m_text.Assign(printed, int32_t(n));
            }
            ixmlFreeDOMString(printed);
        }
        m_modified = false;
    }
    return m_text;
}
