// A cheap look over an XML text before the DOM parser sees it. The parser's time grows with the square
// of the number of siblings and it recurses once per level of nesting, so a document of the data or
// from a server that holds too many elements or nests too deep is refused up front instead of taking
// minutes or the stack.
#pragma once

#include <cstdint>

// Whether the terminated text holds at most maxElements start tags and never nests deeper than
// maxDepth. Counts on the safe side: every start tag is an element, every end tag closes one level
// (never below the top); comments, CDATA sections, declarations and quoted attribute values are
// passed over whole.
bool MarkupWithinBounds(const char* text, uint32_t maxElements, uint32_t maxDepth);
