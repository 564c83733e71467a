#include "app_windows/destinations/RegistryDestination.h"

#include <climits>
#include <cstring>
#include <string>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/LenientUtf8.h"
#include "app_windows/driving/NavDlg.h"
#include "dqorutil/EncodingConversion.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "link/LinkAddress.h"
#include "platform/registry/Registry.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "stopmgr/StopTexts.h"
#include "widgets/GuiRoot.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/WizMgrBase.h"

namespace {

namespace RD = RegistryDestination;

// The current country's name as the region tables give it (up to 15 characters and the terminator).
constexpr int32_t kCountryNameBytes = 16;
// Texts of at most this many characters go into State as they are.
constexpr int32_t kStateAsIs = 3;
// The street name split from the kept Address, and its terminator.
constexpr int32_t kStreetNameUnits = 140;
// What the matching answers when nothing is left to give.
constexpr int32_t kParseComplete = 5;
// The wizard purpose of a destination to drive to.
constexpr int32_t kPurposeDrive = 0;
constexpr const char16_t* kAddressWizard = u"Address";
constexpr const char16_t* kClarifyFork = u"clarifyaddress";
// A UTF-16 text's bytes in UTF-8 at most.
constexpr int32_t kUtf8PerUnit = 3;

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

// A value as the navigator's fields take it: a string of at most limit units, else empty.
CWideString ReadValue(const char* name, int32_t limit) {
    platform::registry::Value value;
    if (!platform::registry::GetValue(platform::registry::kLocalMachine, RD::kKey, name, &value) ||
        value.type != platform::registry::kString)
        return CWideString();
    const std::u16string text = DecodeUtf8Lenient(value.text);
    if (text.size() > size_t(limit)) return CWideString();
    CWideString out;
    out.Assign(text.c_str());
    return out;
}

// text into a field of units (with its terminator), cut to fit.
void CopyInto(char16_t* field, int32_t units, const CWideString& text) {
    const char16_t* from = text.GetBuffer() != nullptr ? text.GetBuffer() : u"";
    int32_t i = 0;
    for (; from[i] != 0 && i < units - 1; ++i)
        field[i] = from[i];
    for (int32_t k = i; k < units; ++k)
        field[k] = 0;
}

std::string Utf8(const CWideString& text) {
    const int32_t units = int32_t(text.GetLength());
    std::string out(size_t(units) * kUtf8PerUnit + 1, '\0');
    if (units > 0) WideToNarrow(text.GetBuffer(), -1, out.data(), int32_t(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Whether the running wizard builds its stop from an address: it declares where the address goes on.
bool RunningWizardTakesAddress(WizMgr* wizards) {
    WizardInstance* current = wizards->GetCurrent();
    if (current == nullptr) return false;
    UICfgDecl* decl = UICfgMgr::Instance().FindDecl(current->declaration.declPath, false, true);
    const CWideString none;
    return decl != nullptr && !decl->GetString(W(kClarifyFork), none).IsEmpty();
}

void ShowWaitCursor(bool on) {
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && root->SurfaceManager() != nullptr) root->SurfaceManager()->ShowWaitCursor(on);
}

} // namespace

CWideString RegistryAddress::Name() const {
    CWideString name = firstName;
    if (!firstName.IsEmpty()) name.Append(u" ");
    name.Append(lastName);
    return name;
}

RegistryAddress ReadRegistryAddress() {
    RegistryAddress a;
    if (!platform::registry::KeyExists(platform::registry::kLocalMachine, RD::kKey)) return a;
    a.country = ReadValue("Country", RD::kCountryUnits);
    a.postalCode = ReadValue("PostalCode", RD::kPostalCodeUnits);
    a.state = ReadValue("State", RD::kStateUnits);
    a.city = ReadValue("City", RD::kCityUnits);
    a.street = ReadValue("Street", RD::kStreetUnits);
    a.firstName = ReadValue("FirstName", RD::kNameUnits);
    a.lastName = ReadValue("LastName", RD::kNameUnits);
    return a;
}

void FillStopFromAddress(StopRecord* stop, const CWideString& name, const CWideString& street,
                         const CWideString& city, const CWideString& postcode, const CWideString& state,
                         const CWideString& country) {
    FillStopFromAddress(stop, name, street, city, postcode, state, country, GetRegionTables());
}

void FillStopFromAddress(StopRecord* stop, const CWideString& name, const CWideString& street,
                         const CWideString& city, const CWideString& postcode, const CWideString& state,
                         const CWideString& country, const region::RegionTables* tables) {
    if (stop == nullptr) return;
    CopyInto(stop->Address, StopRecord::kAddressUnits, street);
    CopyInto(stop->City, StopRecord::kCityUnits, city);
    CopyInto(stop->Zip, StopRecord::kZipUnits, postcode);
    CopyInto(stop->Name, StopRecord::kNameUnits, name);
    bool useCountry = true;
    if (tables != nullptr) {
        char current[kCountryNameBytes] = {};
        tables->GetCurrentCountryName(current, sizeof current);
        // North American data names its region, not a country: there the state is the jurisdiction.
        useCountry = tables->IsKnownCountryCode(current) != 0;
    }
    const CWideString& text = useCountry ? country : state;
    if (text.IsEmpty()) return;
    if (text.GetLength() <= uint32_t(kStateAsIs)) {
        CopyInto(stop->State, StopRecord::kStateUnits, text);
        return;
    }
    CopyInto(stop->State, StopRecord::kStateUnits, CWideString());
    // Without tables a long name has no abbreviation: its first letters would name another place.
    if (tables == nullptr) return;
    char abbrev[region::kAbbrevForNameBytes] = {};
    tables->GetAbbrevForName(Utf8(text).c_str(), useCountry ? region::kSpaceCountry : region::kSpaceState,
                             region::kFormAbbrev, abbrev);
    if (abbrev[0] != 0) StopRecord_SetStateUtf8(stop, abbrev, -1);
}

int32_t ClarifyAddress(StopRecord* stop, bool advance) {
    WizMgr* wizards = WizMgr::Instance();
    if (stop == nullptr || wizards == nullptr) return AddressPage::kCity;
    char16_t keptAddress[StopRecord::kAddressUnits], keptState[StopRecord::kStateUnits],
        keptCity[StopRecord::kCityUnits];
    std::memcpy(keptAddress, stop->Address, sizeof keptAddress);
    std::memcpy(keptState, stop->State, sizeof keptState);
    std::memcpy(keptCity, stop->City, sizeof keptCity);
    keptAddress[StopRecord::kAddressUnits - 1] = 0;

    const int32_t result = GetAddressSearchSteps().ParseStop(stop);

    const region::RegionTables* tables = GetRegionTables();
    int32_t country = 0;
    if (tables != nullptr) {
        char region[StopRecord::kRegionBytes + 1] = {};
        std::memcpy(region, stop->Region, StopRecord::kRegionBytes);
        country =
            tables->FindJurisdiction(region, stop->State, region::kFormAutomatic, region::kSpaceCountry);
    }
    char16_t streetName[kStreetNameUnits] = {};
    const uint32_t number =
        Address_SplitHouseNumberW(keptAddress, streetName, kStreetNameUnits, country, tables);

    if (result <= AddressPage::kCity) {
        std::memcpy(stop->State, keptState, sizeof keptState);
        std::memcpy(stop->City, keptCity, sizeof keptCity);
    }
    if (result <= AddressPage::kStreet) wizards->ClarifyStreet = W(streetName);
    if (result <= AddressPage::kHouseNumber) {
        // A number beyond what the page's entry holds reads as none.
        wizards->ClarifyHouseNumber = CWideString();
        if (number > 0 && number <= uint32_t(INT32_MAX))
            wizards->ClarifyHouseNumber.AssignNarrow(std::to_string(number).c_str());
    }
    StopRecord_Copy(&wizards->Stop, stop);

    const bool complete = result >= kParseComplete;
    if (!complete) {
        if (AppHub* hub = GetAppHub())
            if (SearchSessionTarget* session = hub->GetSearchSession())
                session->SetTargetStop(&wizards->Stop, true);
        wizards->ClarifyLevel = result;
    }
    if (RunningWizardTakesAddress(wizards)) {
        wizards->TakeFork(W(complete ? u"none" : kClarifyFork), advance);
        return result;
    }
    // Nothing would take the fork and the other program's destination would be lost (or a wizard of
    // another kind, the route preview's say, would finish with its own stop): it goes on as a
    // destination to drive to, routed at once when it matched whole.
    if (wizards->IsRunning(CWideString())) wizards->Cancel();
    wizards->Purpose = kPurposeDrive;
    wizards->OtaMode = 0;
    if (complete) {
        HandOverFinishedStop(0, 0);
    } else {
        wizards->StartWizard_Internal(W(kAddressWizard), false, false);
    }
    return result;
}

int32_t ImportRegistryDestination() {
    const RegistryAddress a = ReadRegistryAddress();
    StopRecord stop;
    ResetStopRecord(&stop);
    FillStopFromAddress(&stop, a.Name(), a.street, a.city, a.postalCode, a.state, a.country);
    return ClarifyAddress(&stop, true);
}

int32_t OnRegistryDestinationEvent(uint32_t, CEventPayload*) {
    if (NavDlg* dlg = NavDlg::Peek()) dlg->ShowDrivingScreen();
    ShowWaitCursor(true);
    ImportRegistryDestination();
    ShowWaitCursor(false);
    return 1;
}

void RegisterRegistryDestination() {
    SetAppEventEntry(RD::kEvent, &OnRegistryDestinationEvent);
}
