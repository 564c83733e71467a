// A POI's extra data as the attributes of one XML element "poi" ("HseNum", "Misc", "VP", "GasAttr",
// and whatever names a set file brings), parsed from and printed to the attribute text of the set
// files. The printed form always ends in the end tag "</poi>", which the readers look for.
//
// Parse takes arbitrary text from set files: only the part up to and including the first "</poi>" is
// parsed; anything else answers false. No lock: one object belongs to one thread.
#pragma once

#include "dqorutil/CNarrowString.h"

struct _IXML_Document;
struct _IXML_Element;

class POIAttributes {
public:
    POIAttributes() = default;
    ~POIAttributes() { Free(); }
    POIAttributes(const POIAttributes&) = delete;
    POIAttributes& operator=(const POIAttributes&) = delete;

    // Drops the current document. True when the text up to its first "</poi>" parses and holds a
    // "poi" element.
    bool Parse(const char* text);
    // The attribute's value; empty without an element, a name or such an attribute.
    CNarrowString Get(const char* name) const;
    // Makes the element when there is none.
    void Set(const char* name, const char* value);
    // The element printed, "<poi ...></poi>"; empty without one.
    CNarrowString GetText();
    void ClearText() { m_text.Release(); }
    void Free();

private:
    bool m_modified = false;
    CNarrowString m_text;
    _IXML_Document* m_document = nullptr;
    _IXML_Element* m_element = nullptr;
};
