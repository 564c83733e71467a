// Every record kind of the grid tables in one place, with a list of them for code that treats all
// tables alike (the fuzz target, the tests, dump tools). Readers include only the kinds they read.
#pragma once

#include "grid/AdminLinkRangeRecord.h"
#include "grid/CoreLinksRecord.h"
#include "grid/FormBorderLinkRecord.h"
#include "grid/FormConIndexRecord.h"
#include "grid/FormConLinkRecord.h"
#include "grid/FormTurnCodeRecord.h"
#include "grid/LaneConnectivityRecord.h"
#include "grid/LaneMarkerRecord.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkDirectionFlagsRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJunctionRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkLaneAssistRecord.h"
#include "grid/LinkRouteNumRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkShapeRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/LinkSpecialRestrRecord.h"
#include "grid/LinkTollPointRecord.h"
#include "grid/LinkTravelTimeRecord.h"
#include "grid/LinkTruckRecord.h"
#include "grid/LongLinkAddressRecord.h"
#include "grid/M2MCoreLinkRecord.h"
#include "grid/M2MLinkRecord.h"
#include "grid/MonumentRecord.h"
#include "grid/NameInfoRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/PhonemeNamesRecord.h"
#include "grid/PostalCodeRecord.h"
#include "grid/RestrictionTimeRecord.h"
#include "grid/RouteNumRecord.h"
#include "grid/ShapePointRecord.h"
#include "grid/ShortLinkAddressRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "grid/SignPostDescriptionRecord.h"
#include "grid/SpecRestrRecord.h"
#include "grid/StreetNamesRecord.h"
#include "grid/TurnDataRecord.h"
#include "grid/WeightPerAxleRecord.h"

// Holds a list of record types at compile time, so one visitor can run over many tables without
// each call being written out. ForEach expands the pack with a comma fold, so the calls run
// strictly left to right and the order is simply that of the arguments: AllGridRecords begins with
// NodeCoordsRecord, then LinkBaseRecord. The visitor needs an operator() template that is given
// the record type explicitly and takes no arguments, such as a lambda written []<class R>() { ...
// }. The same visitor object serves the whole run, so it can add up results. An empty list makes
// no calls.
template <class... Records> struct GridRecordList {
    // Calls f.template operator()<Record>() for every kind, in table-id order.
    template <class F> static void ForEach(F&& f) { (f.template operator()<Records>(), ...); }
};

using AllGridRecords =
    GridRecordList<NodeCoordsRecord, LinkBaseRecord, LinkJunctionRecord, LinkShapeRecord, ShapePointRecord,
                   LinkRoutingRecord, LinkTruckRecord, LinkSignPostRecord, LinkTollPointRecord,
                   LinkLaneAssistRecord, LinkSpecialRestrRecord, RestrictionTimeRecord, TurnDataRecord,
                   LinkInfoRecord, NameInfoRecord, StreetNamesRecord, PhonemeNamesRecord,
                   ShortLinkAddressRecord, LongLinkAddressRecord, LinkRouteNumRecord, RouteNumRecord,
                   PostalCodeRecord, LinkJurisdictionRecord, LinkAngleRecord, CoreLinksRecord,
                   FormConIndexRecord, FormConLinkRecord, FormTurnCodeRecord, FormBorderLinkRecord,
                   MonumentRecord, M2MLinkRecord, M2MCoreLinkRecord, SpecRestrRecord, LaneConnectivityRecord,
                   SignPostConnectivityRecord, SignPostDescriptionRecord, WeightPerAxleRecord,
                   LaneMarkerRecord, AdminLinkRangeRecord, LinkTravelTimeRecord, LinkDirectionFlagsRecord>;
