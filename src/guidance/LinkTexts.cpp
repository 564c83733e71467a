/*
 * Reads a road link's route number and street name as text, and tests whether a name is itself a
 * route number. RouteText goes from the link's first route row to a prefix and code, which the
 * route coder writes out; NameSpellsRoute takes the opposite way, from text to code. Both get the
 * coder from the Link module's slot and report failure while there is none.
 */
#include "guidance/LinkTexts.h"

#include <cstring>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/RouteNumRecord.h"
#include "guidance/TextBuffer.h"
#include "link/LinkModule.h"
#include "region/LinkJurisdiction.h"
#include "region/RouteCoder.h"
#include "region/RouteNumber.h"

namespace guidancelink {

int RouteText(const GridRef& grid, uint16_t link, char16_t* out, int32_t size, uint32_t* number) {
    // Emptied first, so each early return leaves an empty text.
    guidancetext::CopyText(out, size, u"");
    if (number) *number = 0;
    if (!grid.HasGrid()) return 0;
    const LinkRouteNumRecord routes = LinkRouteNumView(grid).Get(link);
    const RouteNumRecord record = RouteNumView(grid).Get(routes.routeRows[0]);
    region::RouteNumber route;
    std::memcpy(route.prefix, record.prefix, region::kRoutePrefixBytes);
    route.code = uint32_t(record.code);
    if (region::IsNoRouteNumber(route)) return 0;
    // Set before the coder runs: a return of 0 can still come with a code here when the coder
    // writes no text.
    if (number) *number = route.code;
    region::RouteCoderSlot* slot = Link_GetRouteCoderSlot();
    const region::RouteCoder* coder = slot ? region::RouteCoder::Get(*slot) : nullptr;
    CNarrowString text;
    if (coder == nullptr || !coder->CodeToText(route, text, Link_GetJurisdiction(grid, link), nullptr) ||
        text.IsEmpty())
        return 0;
    NarrowToWide(text.GetBuffer(), -1, out, size);
    return 1;
}

void StreetName(const GridRef& grid, uint16_t link, char16_t* out, int32_t size, const StreetNameOptions& options) {
    guidancetext::CopyText(out, size, u"");
    if (!grid.HasGrid() || out == nullptr || size <= 0) return;
    Link_GetStreetNameW(grid, link, out, size, options);
    // Ends the text within the buffer whatever the call wrote; the size check above keeps this
    // index from being negative.
    out[size - 1] = 0;
}

bool NameSpellsRoute(const char16_t* name, uint32_t code, int32_t countryCode) {
    if (name == nullptr || name[0] == 0) return false;
    region::RouteCoderSlot* slot = Link_GetRouteCoderSlot();
    const region::RouteCoder* coder = slot ? region::RouteCoder::Get(*slot) : nullptr;
    if (coder == nullptr) return false;
    char narrow[region::RouteTokenList::kMaxTextChars + 1];
    WideToNarrow(name, -1, narrow, int32_t(sizeof narrow));
    region::RouteNumber spelled;
    // The code is compared just after a successful parse, and the prefix is not compared.
    return coder->TextToCode(spelled, narrow, countryCode, true) && spelled.code == code;
}

} // namespace guidancelink
