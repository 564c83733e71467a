// The map-browsing screens' scripted engines: a sketch of places around the Casino that a tap finds,
// a phone, a trip and a demonstration set by each case, and the calls the screens made.
#pragma once

#include <string>
#include <vector>

#include "app_windows/driving/MapBrowsing.h"
#include "app_windows/driving/MapBrowsingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "poi/POIRecords.h"
#include "poi/PoiSearchSession.h"

namespace drivingtest {

// A place of the sketch: its name, category and phone text.
struct SketchPlace {
    const char* name;
    uint16_t category;
    // An empty text stands for a place without a phone number.
    const char* phone;
};

// The order matters to cases that take the first n: one hit is the museum, and the third row is
// the garden. The middle place has no phone.
inline const SketchPlace kMonacoPlaces[] = {
    {"Musee Oceanographique", 351, "+377 93 15 36 00"},
    {"Casino de Monte-Carlo", 352, ""},
    {"Jardin Exotique", 353, "+377 93 15 29 80"},
};

// A tap runs in two steps. CollectPlacesAt puts a bare row for each entry of underTap into the
// session, and LoadPlace later uses the row's index to fetch the full details from the same
// vector. Changing underTap between the two steps changes or removes what the rows lead to.
class FakeMapEngines final : public MapBrowsingEngines {
public:
    // Only the address is kept, so a fixture must declare the session before this object.
    explicit FakeMapEngines(PoiSearchSession* session) : m_session(session) {}

    // What a tap finds: the first n places of the sketch (or the given ones).
    std::vector<SketchPlace> underTap;
    bool canAdd = true;
    int32_t demo = DemoState::kNone;
    int32_t view = 0;
    bool phone = true;
    bool lastFix = true;
    int32_t places = 10;
    int32_t vehicle = 0;
    bool tooFast = false;
    CWideString warning;
    int32_t returnTrip = 0;
    bool mapThere = true;
    // What PickStop hands out; a case sets the fields that it wants the picked location to have.
    StopRecord pick{};
    StopRecord geocoded{};
    // Holds geocoding and phone calls only; zooms, messages, speech and sounds have vectors of
    // their own, so a case can compare each one exactly.
    std::vector<std::string> calls;
    std::vector<std::string> zooms;
    std::vector<std::string> messages;
    std::vector<std::string> said;
    std::vector<std::string> sounds;
    int previews = 0;
    bool pickMode = false;

    PoiSearchSession* PoiSession() override { return m_session; }
    // The tapped point is ignored: the hits come from underTap wherever the tap lands.
    int32_t CollectPlacesAt(int32_t, int32_t) override {
        // Without this the hits of the previous tap would stay in front of the new ones.
        m_session->TappedPOIs().ClearFrom(0);
        for (size_t i = 0; i < underTap.size(); ++i) {
            auto* row = new POINamedRecord(int32_t(i), 1);
            row->typeCode = underTap[i].category;
            // Rows 0, 1 and 2 get 7425000, 7425001 and 7425002, so places can be told apart by
            // their longitude.
            row->x = 7425000 + int32_t(i);
            row->y = 43730000;
            row->SetName(underTap[i].name, -1);
            m_session->TappedPOIs().Append(row);
        }
        return int32_t(m_session->TappedPOIs().Count());
    }
    bool LoadPlace(POIRecord* record) override {
        // The null and negative checks come first, since a negative index cast to size_t would
        // turn into a huge one. An index past the end is how a case plays a place that has gone.
        if (record == nullptr || record->poiIndex < 0 || size_t(record->poiIndex) >= underTap.size()) return false;
        const SketchPlace& place = underTap[size_t(record->poiIndex)];
        record->SetName(place.name, -1);
        record->typeCode = place.category;
        // The same sum as in CollectPlacesAt, so a loaded record keeps the position its row had.
        record->x = 7425000 + record->poiIndex;
        record->y = 43730000;
        record->SetField('P', place.phone, -1);
        record->SetField('A', "Avenue Saint-Martin", -1);
        return true;
    }
    CWideString CategoryIcon(uint16_t category) override {
        CWideString icon;
        icon.AssignNarrow(("cat_poi_" + std::to_string(category)).c_str());
        return icon;
    }
    int32_t PlaceCount() override { return places; }
    void MakeStop(const POIRecord& record, StopRecord* out) override {
        // Clears what the record held before; fields not copied below, such as the address, are
        // left as the reset makes them.
        ResetStopRecord(out);
        CWideString name;
        name.AssignNarrow(record.Name());
        // Stops one unit short of the field. The loop writes no terminator and counts on the reset
        // above for it.
        for (uint32_t i = 0; i < name.GetLength() && int32_t(i) + 1 < StopRecord::kNameUnits; ++i)
            out->Name[i] = name.GetBuffer()[i];
        out->Longitude = record.x;
        out->Latitude = record.y;
    }
    bool CanAddStop() override { return canAdd; }
    int32_t DemoState() override { return demo; }
    int32_t ViewState() override { return view; }
    void PreviewWizardStop() override { ++previews; }
    int32_t VehicleType() override { return vehicle; }
    bool WalkingTooFast() override { return tooFast; }
    CWideString LastWarningName() override { return warning; }
    int32_t BuildReturnTrip() override { return returnTrip; }
    int32_t CurrentMapId() override { return mapThere ? 1 : 0; }
    // Without a map the output is left alone, so the caller has to look at the answer before using
    // the stop.
    bool PickStop(StopRecord* out, bool) override {
        if (!mapThere) return false;
        *out = pick;
        return true;
    }
    bool PickStopMode() override { return pickMode; }
    void SetPickStopMode(bool on) override { pickMode = on; }
    // The callback is dropped: cases start a tap by calling ShowPoiPopupAt themselves.
    void WatchPlaceTaps(MapInteractionCallback) override {}
    void ZoomToStop(const StopRecord& stop, QorWidget*) override {
        // Latitude first, in the stop's own whole units, as in "43730000,7420000".
        zooms.push_back(std::to_string(stop.Latitude) + "," + std::to_string(stop.Longitude));
    }
    void ZoomAboutCentre(double) override {}
    void ShowToolTip(int32_t, int32_t, const CWideString&) override {}
    bool GeocodeStop(StopRecord* stop) override {
        calls.push_back("geocode");
        // Only the position is filled in; the address that was looked up stays in the stop.
        stop->Latitude = geocoded.Latitude;
        stop->Longitude = geocoded.Longitude;
        return true;
    }
    bool HasLastFix() override { return lastFix; }
    bool NorthAmericanMapData() override { return false; }
    bool FlowTrafficEnabled() override { return false; }
    void PlaySound(const char16_t* name) override {
        CWideString text;
        text.Assign(name);
        sounds.push_back(text.GetNarrowText());
    }
    void Say(const CWideString& text) override { said.push_back(text.GetNarrowText()); }
    bool PhoneAvailable() override { return phone; }
    void PlaceCall(const CWideString& number) override { calls.push_back("call " + std::string(number.GetNarrowText())); }
    void ShowMessage(const CWideString& text) override { messages.push_back(text.GetNarrowText()); }

private:
    PoiSearchSession* m_session;
};

} // namespace drivingtest
