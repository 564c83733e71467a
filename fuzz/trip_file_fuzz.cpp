// Trip and stop files are outside input: users copy them between devices and client programs name
// them. The input is cut into a trip text and a stop-option text; both are read the way the trip
// manager reads the user trips, with region tables whose two-letter states the road-speed blocks can
// name. Reading must stay inside the text and end; what was read must write back into a text that
// reads again the same and holds only storable speeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "trip/CTrip.h"
#include "trip/TripEnvironment.h"
#include "trip/TripFile.h"
#include "trip/TripRegions.h"
#include "trip/TripText.h"

namespace {

class TwoStates final : public TripRegionTables {
public:
    int32_t InstalledRegionCode() const override { return 1; }
    bool HasAccessRules() const override { return true; }
    int32_t CountryCount() const override { return 1; }
    int32_t StateCount() const override { return 2; }
    void RegionShortText(char* buffer, size_t size) const override { std::snprintf(buffer, size, "NA"); }
    bool JurisdictionName(int32_t row, int32_t kind, char* buffer, size_t size) const override {
        if (row < 0 || row >= (kind == kCountryKind ? 1 : 2)) return false;
        std::snprintf(buffer, size, "%s", kind == kCountryKind ? "US" : row == 0 ? "AA" : "BB");
        return true;
    }
    int32_t FindJurisdiction(const char* text, int32_t kind, int32_t) const override {
        if (text == nullptr) return 0;
        if (kind == kCountryKind) return std::strcmp(text, "US") == 0 ? 1 : 0;
        return std::strcmp(text, "AA") == 0 ? 10 : std::strcmp(text, "BB") == 0 ? 20 : 0;
    }
    int32_t JurisdictionIndex(int32_t code, int32_t kind) const override {
        if (kind == kCountryKind) return code == 1 ? 0 : -1;
        return code == 10 ? 0 : code == 20 ? 1 : -1;
    }
    bool DrivesOnLeft(int32_t) const override { return false; }
};

CWideString NoText() {
    return CWideString();
}
bool NotFirstRun() {
    return false;
}
void NoCountry(char16_t* buffer, int32_t size) {
    if (size > 0) buffer[0] = 0;
}

const TripEnvironment kEnvironment = {NoText, NotFirstRun, NoCountry, NoText};

bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "trip-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/trip-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    SetConfigStoreInstance(&store);
    static TwoStates regions;
    Trip_SetRegionTables(&regions);
    Trip_SetEnvironment(&kEnvironment);
    return true;
}

void CheckTrip(CTrip& trip) {
    for (int32_t i = 0; i < trip.GetStopCount(); ++i) {
        const TripStop* stop = trip.GetStop(i);
        if (stop == nullptr || stop->stop.Sequence != i) std::abort();
    }
    for (int32_t kind = 0; kind <= 2; ++kind)
        for (int32_t c = 0; c < CTrip::kRoadClasses; ++c) {
            const int32_t v = trip.GetRoadSpeed(kind, c);
            if (v != -1 && !CTrip::IsStorableValue(kind, v)) std::abort();
        }
}

// What was read writes back into a text that reads the same stops, without refused values.
void CheckRoundTrip(CTrip& trip) {
    TripTextWriter out;
    CDynArray<uint8_t> bytes;
    if (!trip.WriteText(out) || !out.ToFileBytes(bytes)) return;
    TripTextReader again;
    if (!again.SetBytes(bytes.Data(), bytes.Count())) return;
    CTrip copy(0);
    TripReadReport report;
    if (copy.ReadText(again, false, &report) != 1 || !report.headerComplete) std::abort();
    if (report.badSpeedValues != 0 || copy.GetStopCount() != trip.GetStopCount()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size < 2) return 0;
    const size_t rest = size - 2;
    const size_t tripBytes = (data[0] | (data[1] << 8)) % (rest + 1);
    TripTextReader trips;
    TripTextReader stops;
    if (!trips.SetBytes(data + 2, tripBytes) || !stops.SetBytes(data + 2 + tripBytes, rest - tripBytes))
        return 0;
    for (int round = 0; round < 8 && !trips.AtEnd(); ++round) {
        CTrip trip(0);
        const uint32_t before = trips.Tell();
        TripReadReport report;
        const int read = trip.ReadText(trips, false, &report);
        if (trips.Tell() > trips.UnitCount()) std::abort();
        TripStop defaults;
        TripFile_ReadStopOptions(stops, &defaults);
        CheckTrip(trip);
        if (read == 1) CheckRoundTrip(trip);
        if (trips.Tell() == before) break;
    }
    return 0;
}
