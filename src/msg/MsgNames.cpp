/*
 * Translates message ids into readable names for display. A switch maps the known ids to string
 * literals, and the public function copies the name into the caller's buffer or, for an id without
 * one, writes the id in hexadecimal. Nothing is stored between calls, so there is no set-up and no
 * lock.
 */
#include "msg/MsgNames.h"

#include <cstdio>
#include <cstring>

namespace {

// Room for "0x" and eight hexadecimal digits.
constexpr size_t kHexNameBytes = 16;

// Returns a string literal, which lives as long as the program and must not be freed or changed,
// or null for an id without a name. The compiler rejects a repeated case value, so an id can have
// only one name, though two ids may share the same one.
const char* NameOf(uint32_t id) {
    switch (id) {
    case 0xF1000101:
        return "UserIDs";
    case 0xF1000102:
        return "Login";
    case 0xF1000103:
        return "Disconnect";
    case 0xF1000104:
        return "Ping";
    case 0xF1000107:
        return "Response";
    case 0xF100010A:
        return "Exit Application Request";
    case 0xF100010B:
        return "Set COM port";
    case 0xF1000110:
        return "Subscription";
    case 0xF1000111:
        return "Generic Fielded Buffer";
    case 0xF1000114:
        return "Acknowledge Message";
    case 0xF1000115:
        return "Generic Data";
    // This id and the next have no entry in MsgIdFilter's lists, so their words there start as the
    // default 0x04. Having a name here and being listed there are independent; a new id may need
    // adding in both places.
    case 0xF1000116:
        return "ConnectsReq";
    case 0xF1000117:
        return "ConnectsRsp";
    case 0xF1000120:
        return "LiveCheckReq";
    case 0xF1000121:
        return "LiveCheckRsp";
    case 0xF1000125:
        return "Generic Information";
    case 0xF1000126:
        return "Routing Event";
    case 0xF1000128:
        return "Generic Event";
    case 0xF1000129:
        return "Login (ext)";
    case 0xF100012A:
        return "Voice Event";
    case 0xF100012B:
        return "Over Speed Limit Event";
    case 0xF100012D:
        return "TMC Message";
    case 0xF100012E:
        return "TMC Collision";
    case 0xF1000130:
        return "Version Info";
    case 0xF10001FF:
        return "Error Response";
    case 0xF1000201:
        return "Position";
    case 0xF1000206:
        return "Trip";
    case 0xF1000207:
        return "ETA";
    case 0xF1000208:
        return "NMEA";
    case 0xF1000210:
        return "Reverse Geocode";
    case 0xF1000211:
        return "Request Routing Profile";
    case 0xF1000212:
        return "Request Truck Routing Profile";
    case 0xF1000213:
        return "Truck Routing Profile Ex";
    // Same text as 0xF1000212, so a name cannot be turned back into one id; code that must tell
    // the two apart has to compare the numbers.
    case 0xF1000214:
        return "Request Truck Routing Profile";
    case 0xF1000282:
        return "Request Stop Information";
    case 0xF1000283:
        return "Panic";
    case 0xF1000284:
        return "Trip New";
    case 0xF1000285:
        return "Routing Profile";
    case 0xF1000286:
        return "PosLog";
    case 0xF1000287:
        return "PosLogAck";
    case 0xF1000288:
        return "PosLogCfg";
    case 0xF1000289:
        return "Trip Start/Stop";
    case 0xF100028A:
        return "Current Location";
    case 0xF100028B:
        return "Truck Routing Profile";
    case 0xF100028C:
        return "OptimizedTrip";
    case 0xF100028D:
        return "GeoResults";
    case 0xF1000301:
        return "RouteRequest";
    case 0xF1000302:
        return "Grid";
    case 0xF1000303:
        return "Traceback";
    case 0xF1000304:
        return "RouteCoords";
    case 0xF1000305:
        return "GridList";
    case 0xF1000306:
        return "Turns";
    case 0xF1000307:
        return "Percent";
    case 0xF1000308:
        return "PredLink";
    case 0xF1000309:
        return "Segments";
    case 0xF100030A:
        return "LinkData";
    case 0xF100030B:
        return "ReportBody";
    case 0xF100030C:
        return "Turn Distances";
    case 0xF100030D:
        return "Guidance Map";
    case 0xF100030E:
        return "Turn Instructions";
    case 0xF100030F:
        return "RouteSummary";
    case 0xF1000310:
        return "Resize Guidance Map";
    case 0xF1000311:
        return "Trip Report";
    case 0xF1000312:
        return "Trip Report Format";
    case 0xF1000313:
        return "Trip Report Request";
    case 0xF1000314:
        return "WAV Request";
    case 0xF1000315:
        return "WAV Response";
    case 0xF1000316:
        return "Confirm Arrival";
    // The longest name in the table, 33 characters, so a buffer of 34 bytes holds any name uncut.
    case 0xF1000317:
        return "Reset Total Trip Mileage and Time";
    case 0xF1000318:
        return "GridRect";
    case 0xF1000319:
        return "Map Request";
    case 0xF100031A:
        return "Map Response";
    case 0xF100031B:
        return "Trip Detour";
    case 0xF100031E:
        return "Resize Trovela";
    case 0xF100031F:
        return "RouteHorizon";
    // The ids are hexadecimal, so the step from 0x31F to 0x32A leaves 0xF1000320 to 0xF1000329
    // without names; they come out as numbers.
    case 0xF100032A:
        return "StemPoint";
    case 0xF100032B:
        return "Truck Warning";
    case 0xF100032C:
        return "PolygonReq";
    case 0xF100032D:
        return "PolygonRsp";
    case 0xF100032E:
        return "Truck Alert";
    case 0xF1000401:
        return "Ask Num Cities";
    case 0xF1000402:
        return "Tell Num Cities";
    case 0xF1000403:
        return "Ask Single Match";
    case 0xF1000404:
        return "Ask Nearest Link";
    case 0xF1000405:
        return "Tell Nearest Link";
    case 0xF1000406:
        return "Ask Num Addresses";
    case 0xF1000407:
        return "Tell Num Addresses";
    case 0xF1000408:
        return "Ask Street Struct";
    case 0xF1000409:
        return "Tell Street Struct";
    case 0xF100040A:
        return "Ask Exact Match";
    // 0xF100040B is passed over here and therefore appears as "0xF100040B".
    case 0xF100040C:
        return "Ask Link Coords";
    case 0xF100040D:
        return "Tell Link Coords";
    case 0xF100040E:
        return "Ask Num City Addresses";
    case 0xF100040F:
        return "Match Stops";
    case 0xF1000410:
        return "Request Geocode";
    case 0xF1000411:
        return "Geocode Result Set";
    case 0xF1000502:
        return "Text";
    // 0xF1000701 stands in the same MsgIdFilter list as the four traffic ids here but has no name,
    // so it is shown as a number.
    case 0xF1000702:
        return "Traffic";
    case 0xF1000703:
        return "TrafficReq";
    case 0xF1000704:
        return "TrafficRadius";
    case 0xF1000705:
        return "No Traffic";
    case 0xF1000801:
        return "GUI Mode";
    case 0xF1000802:
        return "Window Mode";
    case 0xF1000803:
        return "Window Size (absolute)";
    case 0xF1000804:
        return "Window Size (scaled)";
    case 0xF1000805:
        return "Custom Infobar";
    case 0xF1000900:
        return "Tracking Number";
    case 0xF1000901:
        return "Tracking Numbers Request";
    case 0xF1000902:
        return "Tracking Number Response";
    case 0xF1000903:
        return "Tracking Number Edit";
    case 0xF1000904:
        return "Tracking Number Email";
    case 0xF1000905:
        return "Tracking Number Delete";
    case 0xF1000A01:
        return "Create POI List";
    case 0xF1000A03:
        return "POI Search";
    case 0xF1000A04:
        return "Request POI Types";
    case 0xF1000B02:
        return "NewMon2Mon";
    case 0xF1000B03:
        return "NewMonRoute";
    case 0xF1000B04:
        return "MonRouteCosts";
    case 0xF1000B05:
        return "TravTimeReq";
    case 0xF1000B06:
        return "TravTimeUpdate";
    case 0xF1000D01:
        return "Zoom to Stop";
    case 0xF1000D02:
        return "Pan Stop";
    case 0xF1000E00:
        return "Address Search";
    case 0xF1000F01:
        return "Friend List Request";
    case 0xF1000F02:
        return "Friend List Response";
    case 0xF1000F03:
        return "Friend Options Change Request";
    case 0xF1000F04:
        return "Friend Options Change Response";
    case 0xF1000F05:
        return "Friend States Request";
    case 0xF1000F06:
        return "Friend States Response";
    case 0xF1000F07:
        return "Friend Positions Request";
    // Unlike its neighbours, this id is not in MsgIdFilter's 0x0C list and keeps the default word
    // 0x04 there.
    case 0xF1000F08:
        return "Friend Positions Response";
    case 0xF1000F09:
        return "Friend Invitation Origination";
    case 0xF1000F0A:
        return "Friend Invitation Extension";
    case 0xF1000F0B:
        return "Friend Invitation Response";
    case 0xF1000F0C:
        return "Friend Alias Change Request";
    case 0xF1000F0D:
        return "Friend Alias Change Response";
    case 0xF1000F0E:
        return "Friend2Friend Text Message";
    case 0xF1000F0F:
        return "Add New Friend";
    case 0xF1000F10:
        return "Amicor Visibility Request";
    case 0xF1000F11:
        return "Amicor Visibility Response";
    case 0xF1000F12:
        return "Delete Friend Req";
    case 0xF1000F13:
        return "Delete Friend Rsp";
    case 0xF1000F14:
        return "Friend Trip";
    case 0xF1000F15:
        return "Amicor Msg Ack";
    default:
        // Null is the only sign of an unknown id; MsgIdToName relies on it to choose the
        // hexadecimal form.
        return nullptr;
    }
}

} // namespace

// Returns true when the id has a name, even if the buffer was too short to hold all of it, and
// false when the hexadecimal form was written. For example, 0xF1000104 gives "Ping" and true,
// while 0xF1000105 gives "0xF1000105" and false. length is the full size of the buffer, terminator
// included.
bool MsgIdToName(uint32_t id, char* buffer, uint32_t length) {
    // Without a buffer the call is a plain question whether the id has a name, and nothing is
    // written. A length of 0 must also leave here, because length - 1 below would wrap around to a
    // huge index.
    if (buffer == nullptr || length == 0) return NameOf(id) != nullptr;
    const char* name = NameOf(id);
    // Declared outside the if block because name may point into it until the function returns.
    char hex[kHexNameBytes];
    if (name == nullptr) {
        // The cast matches the argument to %lX, since uint32_t need not be unsigned long. Smaller
        // ids are padded to eight digits: 0x2A becomes "0x0000002A", ten characters and a
        // terminator.
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(id));
        name = hex;
    }
    // strncpy fills the rest of the buffer with zeros after a short name, so all length bytes are
    // written and length must not exceed the real size.
    std::strncpy(buffer, name, length);
    // strncpy adds no terminator when the name has length or more characters, so the last byte is
    // set by hand: "Disconnect" with a length of 5 ends up as "Disc".
    buffer[length - 1] = 0;
    // Compares pointers, not text: name equals hex only when the fallback was taken.
    return name != hex;
}
