/*
 * Attaches shared route records to the links of a cached grid, and paints one shield for a single
 * route row outside any grid. Both paths start at Decode, which splits a row into its code, prefix
 * and number fields. ResolveGridRoutes then looks each link's pair of routes up in the RouteHash
 * table, so links with equal routes share one record. Map_DrawRouteShield instead fills a
 * short-lived record, composes its text and hands that to the painter held in g_painter.
 */
#include <atomic>
#include <cstring>

#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/RouteNumRecord.h"
#include "map/LinkCache.h"
#include "map/RouteShield.h"
#include "grfxengine/GraphicsContext.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"

namespace {

constexpr uint8_t kUsJurisdiction = 224;

struct DecodedRoute {
    uint32_t code = 0;
    char prefix[RouteShieldRecord::kPrefixBytes] = {};
    region::RouteFields fields;
};

DecodedRoute Decode(const RouteNumRecord& row) {
    DecodedRoute d;
    region::RouteNumber value;
    std::memcpy(value.prefix, row.prefix, sizeof value.prefix);
    value.code = uint32_t(row.code);
    region::RouteCoder::DecodeFields(d.fields, value);
    d.code = value.code;
    std::memcpy(d.prefix, row.prefix, 4);
    return d;
}

// Zero, negative values and anything from kSuffixCount up become 0, so the stored index stays
// below the suffix count.
uint8_t SuffixIndex(int32_t suffix) {
    return suffix > 0 && suffix < region::RouteCoder::kSuffixCount ? uint8_t(suffix) : 0;
}

} // namespace

uint32_t ResolveGridRoutes(LinkCacheGrid& grid, const GridRef& source, RouteHash& table) {
    // The mark is set before the views are tested, so a grid lacking one of the required records
    // is not tried again; a second call returns 0.
    if (grid.routesResolved) return 0;
    grid.routesResolved = 1;
    const NodeCoordsView nodes(source);
    const LinkBaseView bases(source);
    const RouteNumView routes(source);
    const LinkJurisdictionView jurisdictions(source);
    const LinkInfoView infos(source);
    const LinkRouteNumView linkRoutes(source);
    if (!routes.IsBound() || !linkRoutes.IsBound() || !nodes.IsBound()) return 0;

    // Row 0 of Route Num is the empty route.
    CDynArray<DecodedRoute> decoded(routes.RecordCount() + 1);
    // Every row is decoded, the empty row 0 included, so that an entry's row number indexes this
    // array directly.
    for (uint32_t r = 0; r < routes.RecordCount(); ++r) decoded.Append(Decode(routes.Get(int32_t(r))));
    const uint32_t routeCount = decoded.Count();
    // The level is the top two bits of the id: 0x80000000 gives 2, 0xC0000000 gives 3.
    const uint32_t level = grid.gridId >> 30;

    uint32_t attached = 0;
    const int32_t lastKey = linkRoutes.MaxIndex();
    for (int32_t key = 0; key <= lastKey; ++key) {
        const uint8_t* item = linkRoutes.GetItem(key);
        // The pointers are compared, not the contents: a key that yields the shared default record
        // has no entry of its own.
        if (item == linkRoutes.DefaultRecord()) continue;
        const LinkRouteNumRecord entry = LinkRouteNumRecord::Read(item);
        const uint32_t link = entry.link;
        if (link >= grid.links.Count()) continue;
        uint32_t a = entry.routeRows[0], b = entry.routeRows[1];
        // Without a valid first route the link gets no shield, even when the second row is valid.
        if (a == 0 || a >= routeCount) continue;
        const LinkBaseRecord base = bases.Get(int32_t(link));
        if (!RouteShield_LinkQualifies(level, base.RoadClass(), infos.Get(int32_t(link)).length)) continue;
        // A second route that is out of range or repeats the first counts as none: rows 5 and 5
        // become 5 and 0.
        if (b >= routeCount || b == a) b = 0;
        const uint8_t jurisdiction = jurisdictions.Get(int32_t(link)).country;
        // On US links the route with the lower type leads: types 3 and 1 are swapped, equal types
        // keep their order.
        if (b && jurisdiction == kUsJurisdiction && decoded[b].fields.type < decoded[a].fields.type) std::swap(a, b);
        const DecodedRoute& ra = decoded[a];
        // Tested after the swap, so a US pair of types 2 and 1 on a road of class 3 is dropped as
        // well.
        if (ra.fields.type == 1 && base.RoadClass() >= 3) continue;
        const DecodedRoute empty;
        const DecodedRoute& rb = b ? decoded[b] : empty;

        RouteShieldRecord* probe = RouteShieldRecord::New();
        if (probe == nullptr) continue;
        // The key holds only the codes and prefixes of both routes. The jurisdiction and road
        // class of a shared record are therefore those of the link that inserted it, not of each
        // link that uses it.
        probe->InitKey(ra.code, ra.prefix, rb.code, rb.prefix);
        RouteShieldRecord* found = table.FindAndTouch(probe->Key());
        if (found == nullptr) {
            probe->numberA = int16_t(ra.fields.number);
            probe->numberB = int16_t(rb.fields.number);
            probe->routeClassA = uint16_t(ra.fields.type);
            probe->suffixIndexA = SuffixIndex(ra.fields.suffix);
            probe->suffixIndexB = SuffixIndex(rb.fields.suffix);
            probe->numberFirstA = ra.fields.prefixAfter;
            probe->numberFirstB = rb.fields.prefixAfter;
            probe->suffixAfterA = ra.fields.suffixAfter;
            probe->suffixAfterB = rb.fields.suffixAfter;
            probe->jurisdiction = jurisdiction;
            probe->roadClass = uint8_t(base.RoadClass());
            found = table.InsertCopy(*probe);
        }
        // The table keeps a copy of its own, so the probe is let go on a hit and on a miss alike.
        probe->Release();
        if (found == nullptr) continue;
        grid.SetRoute(link, found);
        ++attached;
    }
    // Trimming waits until the whole grid is attached instead of running between two links.
    table.TrimIfDue();
    return attached;
}

namespace {

constexpr int32_t kUnscaledFont = 256; // 1.0 in 1/256

// Atomic, so that one thread may replace the painter while another draws.
std::atomic<RouteShieldPainter> g_painter{&RouteShield_ContextPainter};

} // namespace

void RouteShield_ContextPainter(GraphicsContext* context, int32_t x, int32_t y, int32_t kind, int32_t style,
                                const char* text1, const char* text2, const char* text3) {
    if (context != nullptr)
        context->DrawRouteShield(Point{x, y}, kind, style, text1, text2, text3, false, false, kUnscaledFont);
}

// Fills a record for one route that belongs to no link: the second half of the key stays empty and
// the road class is 0. The prefix is left out only when tables are given and they hide it for the
// jurisdiction.
void RouteShield_FromRouteNum(RouteShieldRecord& out, const RouteNumRecord& route, uint8_t jurisdiction,
                              const region::RegionTables* tables) {
    const DecodedRoute d = Decode(route);
    const bool prefixShown = tables == nullptr || tables->ShowsRoutePrefix(jurisdiction) != 0;
    out.InitKey(d.code, prefixShown ? d.prefix : "", 0, "");
    out.jurisdiction = jurisdiction;
    out.roadClass = 0;
    out.numberA = int16_t(d.fields.number);
    out.routeClassA = uint16_t(d.fields.type);
    // A US route that decodes to type 0 is shown as type 1.
    if (out.routeClassA == 0 && jurisdiction == kUsJurisdiction) out.routeClassA = 1;
    out.numberFirstA = d.fields.prefixAfter;
    out.suffixIndexA = SuffixIndex(d.fields.suffix);
    out.suffixAfterA = d.fields.suffixAfter;
}

// A null painter turns the drawing off, since Map_DrawRouteShield tests it before the call.
void RouteShield_SetPainter(RouteShieldPainter painter) {
    g_painter.store(painter, std::memory_order_release);
}

void Map_DrawRouteShield(GraphicsContext* context, const RouteNumRecord& route, uint8_t jurisdiction, int32_t x,
                         int32_t y, const region::RegionTables* tables) {
    RouteShieldRecord* record = RouteShieldRecord::New();
    if (record == nullptr) return;
    RouteShield_FromRouteNum(*record, route, jurisdiction, tables);
    const ShieldText text = ComposeShieldText(*record, kShieldFullLevel);
    record->Release();
    // Without a context the style is -1 and the painter is still called, so a replacement painter
    // must accept a null context.
    const int32_t style = context ? context->FindStyleIndex(text.style) : -1;
    if (RouteShieldPainter painter = g_painter.load(std::memory_order_acquire))
        painter(context, x, y, text.kind, style, text.text1, text.text2, text.text3);
}

void Map_DrawRouteShield(GraphicsContext* context, const RouteNumRecord& route, uint8_t jurisdiction, int32_t x,
                         int32_t y) {
    Map_DrawRouteShield(context, route, jurisdiction, x, y, GetRegionTables());
}
