/*
 * Carries out what SDK clients ask of guidance: feeding receiver text, resizing the guidance map,
 * zooming to a stop, and sending the fix or the map image. Each handler drops a message shorter
 * than the header, reads the fields behind it and acts on the GPS store, the GPS manager or the
 * guidance map. Answers leave through the installed peer slots, which are tested first, so the
 * work is done even when nobody carries the answer.
 */
#include "guidance/GuidanceSdk.h"

#include <cstring>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/StopRecord.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/address/GridReference.h"
#include "map/MapControl.h"
#include "map/StopDrawer.h"
#include "msg/MsgRecords.h"
#include "msg/TripMsg.h"
#include "dqorutil/Rounding.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidancePeers.h"
#include "guidance/gpsmanager/GpsManager.h"

namespace {

constexpr int32_t kNoValue = -1;
constexpr int32_t kTextCountBytes = 2;
constexpr int32_t kGuidanceMapGif = 2; // the map image kind the message carries

int32_t ReadInt32(const uint8_t* at) {
    // Put together byte by byte, lowest first, so neither the alignment of the message nor the
    // byte order of the machine matters.
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

bool HasHeader(const uint8_t* message, int32_t length) {
    return message != nullptr && length >= kSdkHeaderBytes;
}

// Brings a side into kSdkMapMinSide..most; zero and negative values end at the minimum.
int32_t LimitSide(int32_t value, int32_t most) {
    if (value > most) value = most;
    return value <= kSdkMapMinSide ? kSdkMapMinSide : value;
}

} // namespace

void Guidance_OnSdkNmea(const uint8_t* message, int32_t length) {
    if (!HasHeader(message, length)) return;
    GPSData& store = GPSData::Instance();
    // Another receiver is closed only when the custom one is not open yet, so a stream of messages
    // does not reopen it each time.
    if (store.GetReceiverState(kReceiverCustom) == 0) {
        store.CloseGps();
        store.OpenCustomReceiver();
    }
    // The text field: a 16-bit count (its NUL included), then the text.
    char text[kSdkNmeaMaxChars + 1] = {};
    int32_t n = 0;
    if (length >= kSdkHeaderBytes + kTextCountBytes) {
        const uint8_t* field = message + kSdkHeaderBytes;
        const int32_t count = int32_t(field[0] | field[1] << 8);
        int32_t available = length - kSdkHeaderBytes - kTextCountBytes;
        // The stated count is cut to the bytes that really arrived: a count of 500 with 80 bytes
        // behind it reads at most 80.
        if (available > count) available = count;
        const uint8_t* from = field + kTextCountBytes;
        // Ends at the first NUL or at the buffer's limit. The buffer is zeroed and one longer than
        // the limit, so the text stays terminated.
        while (n < available && n < kSdkNmeaMaxChars && from[n] != 0) {
            text[n] = char(from[n]);
            ++n;
        }
    }
    // Done for an empty text too: the message itself marks the store as fed by the SDK.
    store.MarkSdkFed();
    if (n > 0) store.WriteToCustomReceiver(text, n);
}

void Guidance_OnSdkResizeGuidanceMap(const uint8_t* message, int32_t length) {
    if (!HasHeader(message, length)) return;
    // A message without both sides keeps -1, which the limits below turn into the smallest map; it
    // is still stored and answered.
    int32_t width = kNoValue;
    int32_t height = kNoValue;
    if (length >= kSdkHeaderBytes + 8) {
        width = ReadInt32(message + kSdkHeaderBytes);
        height = ReadInt32(message + kSdkHeaderBytes + 4);
    }
    width = LimitSide(width, kSdkMapMaxWidth);
    height = LimitSide(height, kSdkMapMaxHeight);
    // Comes after the limits, so the narrowing casts see bounded values. Without a manager the
    // size is still saved in the settings.
    if (GpsManager* manager = Guidance_GetGpsManager())
        manager->SetGuidanceMapSize(uint16_t(width), uint16_t(height));
    Config_SetUserInt("SDK", "GuidanceMapWidth", width);
    Config_SetUserInt("SDK", "GuidanceMapHeight", height);
    const GuidancePeers& peers = Guidance_Peers();
    if (peers.sendGenericData) peers.sendGenericData(kSdkDataGuidanceMapResized, 0, 0, kDestinationAll);
}

namespace {

constexpr size_t kGridLetters = 2;
constexpr size_t kGridDigitsLeast = 2;
constexpr size_t kGridDigitsMost = 5;

bool AllDigits(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Two letters and digit texts of one length in 2..5; longer texts say another kind of reference.
bool IsLetterReference(const StopGridText& grid) {
    // Both digit texts must have the same length: 123 with 456 passes, 12 with 345 does not.
    const size_t northing = std::strlen(grid.northing);
    const size_t easting = std::strlen(grid.easting);
    return std::strlen(grid.letters) == kGridLetters && northing == easting && northing >= kGridDigitsLeast &&
           northing <= kGridDigitsMost && AllDigits(grid.northing, northing) && AllDigits(grid.easting, easting);
}

// The client's stop joins the flags of the guidance map's "Stop" drawer (after the trip's stops, until the
// route's next rebuild hands the drawer the trip's stops again).
void AppendToStopDrawer(const StopRecord& stop) {
    MapDrawer* drawer = nullptr;
    // Without the drawer, or with one of another type under that name, the stop is not drawn and
    // the zoom goes on all the same.
    if (Map_GetDrawer(Guidance_GetGuidanceMapId(), StopDrawer::kName, &drawer) != 0) return;
    auto* stops = dynamic_cast<StopDrawer*>(drawer);
    if (stops == nullptr) return;
    // SetStops takes a whole list, so the present stops are copied and handed back with the new
    // one at the end.
    std::vector<StopRecord> all(stops->Stops(), stops->Stops() + stops->StopCount());
    all.push_back(stop);
    stops->SetStops(all.data(), uint32_t(all.size()));
}

} // namespace

void Guidance_OnSdkZoomToStop(const uint8_t* message, int32_t length) {
    if (!HasHeader(message, length)) return;
    StopRecord stop;
    StopGridText grid{};
    ZoomToStopMsg::Read(message, uint32_t(length), &stop, &grid);
    // The grid letters count only when the message brings no coordinates. A reference that cannot
    // be converted leaves both at 0, and the geocoder works with the stop's other fields.
    if (stop.Longitude == 0 && stop.Latitude == 0 && IsLetterReference(grid)) {
        int32_t longitude = 0, latitude = 0;
        if (Geo_ParseGridReference(grid.letters, grid.easting, grid.northing, &longitude, &latitude) ==
            GridReferenceResult::kConverted) {
            stop.Longitude = longitude;
            stop.Latitude = latitude;
        }
    }
    int32_t count = 0;
    uint32_t flags = 0, extra = 0;
    int32_t result = kSdkZoomNotPlaced;
    // Only a stop the geocoder placed is drawn and zoomed to; otherwise the client is answered
    // kSdkZoomNotPlaced.
    if (Geo_GeocodeStop(&stop, &count, &flags, &extra) == 0) {
        AppendToStopDrawer(stop);
        result = Map_ZoomToStop(Guidance_GetGuidanceMapId(), &stop);
    }
    const GuidancePeers& peers = Guidance_Peers();
    if (peers.sendGenericData) peers.sendGenericData(kSdkMsgZoomToStop, result, 0, kDestinationAll);
}

void Guidance_OnSdkGpsRequest(const uint8_t* message, int32_t length) {
    if (!HasHeader(message, length)) return;
    Guidance_SendSdkGpsReport();
}

// Renders first to learn the size, then copies into a buffer of that size. A failure of either
// step is returned as the map port gave it; 0 also comes back when there is no manager, no map
// size or no image, so it does not prove that an image was sent.
int32_t Guidance_SendGuidanceMapImage() {
    GpsManager* manager = Guidance_GetGpsManager();
    if (manager == nullptr || manager->GuidanceMapWidth() == 0 || manager->GuidanceMapHeight() == 0) return 0;
    GuidanceMapPort& map = Guidance_MapPort();
    const int32_t id = Guidance_GetGuidanceMapId();
    uint32_t size = 0;
    const int rendered = map.RenderImage(id, manager->GuidanceMapWidth(), manager->GuidanceMapHeight(), &size, kGuidanceMapGif);
    if (rendered != 0) return rendered;
    // The slot takes the size as a signed 32-bit number, so a larger image is not sent.
    if (size == 0 || size > uint32_t(INT32_MAX)) return 0;
    std::vector<uint8_t> image(size);
    const int copied = map.CopyImage(id, image.data(), &size);
    const GuidancePeers& peers = Guidance_Peers();
    // The size is read after the copy, which gets it by pointer and may change it.
    if (copied == 0 && peers.sendGuidanceMap) peers.sendGuidanceMap(image.data(), int32_t(size));
    return copied;
}

void Guidance_SendSdkGpsReport() {
    GPSData& store = GPSData::Instance();
    GpsPosition position{};
    store.GetFix(&position);
    SdkGpsReport report;
    store.GetFixQuality(&report.quality);
    // Preset to unknown, so a stamp the store does not fill in is reported as such and not as
    // midnight.
    int32_t stamp[2] = {kFixUnknown, kFixUnknown};
    store.GetFixTimestamp(stamp);
    // The store keeps the hemisphere apart from the degrees; the report carries one signed value,
    // negative for south and west.
    report.latitude = SignedDegrees(position.latitude, position.latHemisphere);
    report.longitude = SignedDegrees(position.longitude, position.lonHemisphere);
    report.altitude = RoundToInt(position.altitude);
    report.course = position.course;
    report.speed = position.speed;
    report.time = stamp[0];
    report.date = stamp[1];
    const GuidancePeers& peers = Guidance_Peers();
    if (peers.sendGpsData) peers.sendGpsData(report);
}
