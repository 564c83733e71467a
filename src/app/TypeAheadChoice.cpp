#include "app/TypeAheadChoice.h"

#include "app/AppHub.h"
#include "app/AppSearchSession.h"
#include "app/WizMgr.h"
#include "dqorutil/CResultList.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/PlaceLists.h"
#include "geocode/address/SearchSession.h"
#include "geocode/address/StreetDetailSources.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "poi/NearbyPOISources.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "stopmgr/RecentPlaceSources.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

namespace K = TypeAheadKind;
namespace SL = SearchSessionLists;

constexpr int32_t kLoadWholeRecord = 1;

// The wait cursor over one choice, hidden again on every path.
class WaitCursor {
public:
    WaitCursor() { Show(true); }
    ~WaitCursor() { Show(false); }

private:
    static void Show(bool on) {
        GuiRoot* root = GetGuiRoot();
        if (root != nullptr && root->SurfaceManager() != nullptr) root->SurfaceManager()->ShowWaitCursor(on);
    }
};

CWideString Fork(const char16_t* name) {
    CWideString text;
    text.Assign(name);
    return text;
}

void TakeFork(WizMgr* wizards, const char16_t* name) {
    wizards->TakeFork(Fork(name), true);
}

// The first source of the list whose kind is one of the two.
int32_t KindAmongSources(CResultList& list, int32_t a, int32_t b) {
    for (uint32_t s = 0; s < list.Sources().Count(); ++s) {
        const TypeAheadSource* source = list.Sources().AtOrDefault(s);
        if (source != nullptr && (source->kind == a || source->kind == b)) return source->kind;
    }
    return K::kNone;
}

void CopyInto(StopRecord* target, const CResultEntry* entry) {
    const StopRecord* place = SearchSession_LocationOf(entry);
    if (target != nullptr && place != nullptr) StopRecord_Copy(target, place);
}

} // namespace

int32_t TypeAheadSourceKind(CResultList& list, const CResultEntry* entry) {
    if (entry == nullptr) return K::kNone;
    if (const auto* place = dynamic_cast<const PlaceResultItem*>(entry)) return place->ownerKind;
    if (dynamic_cast<const StreetResultItem*>(entry) != nullptr) return K::kStreet;
    if (dynamic_cast<const RecentCityItem*>(entry) != nullptr) return K::kRecentCity;
    if (dynamic_cast<const RecentStreetItem*>(entry) != nullptr) return K::kRecentStreet;
    if (dynamic_cast<const FavoriteStopItem*>(entry) != nullptr) return K::kFavourite;
    if (dynamic_cast<const HouseNumberItem*>(entry) != nullptr) return K::kHouseNumber;
    if (const auto* poi = dynamic_cast<const POIItem*>(entry))
        return poi->score == NearbyPOI::kCategoryValue ? K::kPoiCategory : K::kPoiName;
    // Candidates (7) and intersections (8) both deliver located results.
    if (dynamic_cast<const StopResultItem*>(entry) != nullptr)
        return KindAmongSources(list, K::kLocatedResult, K::kCandidate);
    return K::kNone;
}

void ApplyTypeAheadChoice(QorWidget* listWidget, CResultList* results) {
    if (listWidget == nullptr || results == nullptr) return;
    const int32_t row = listWidget->GetSelectedIndex();
    if (row < 0 || uint32_t(row) >= results->Items().Count()) return;
    CResultEntry* entry = results->Items().GetAt(uint32_t(row));
    WizMgr* wizards = WizMgr::Instance();
    if (entry == nullptr || wizards == nullptr) return;
    // The entry stays while a step refills the list it came from.
    entry->AddRef();
    WaitCursor busy;
    SearchSession* session = AppHub_GetSearchSession(GetAppHub());
    StopRecord* target = session != nullptr ? session->TargetStop() : nullptr;
    const int32_t kind = TypeAheadSourceKind(*results, entry);
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
        CopyInto(target, entry);
        TakeFork(wizards, u"city");
        break;
    case K::kStreet: {
        const int32_t applied = session != nullptr ? session->ApplyChoice(entry) : 0;
        if (applied == SL::kChosen)
            TakeFork(wizards, u"street");
        else if (applied == SL::kCentre)
            TakeFork(wizards, u"citycenter");
        break;
    }
    case K::kLocatedResult:
        CopyInto(target, entry);
        wizards->Next(1);
        break;
    case K::kPoiName:
    case K::kPoiCategory: {
        const auto* poi = static_cast<const POIItem*>(entry);
        POIRecord record(poi->poiIndex, poi->setId);
        POISetManager* manager = POISetManager_Get();
        if (manager != nullptr && manager->LoadRecord(record, kLoadWholeRecord) != 0)
            POIRecord::FillStop(&wizards->Stop, record);
        TakeFork(wizards, u"poi");
        break;
    }
    case K::kRecentCity:
        TakeFork(wizards,
                 session != nullptr && session->ResolveCityEntry(entry) != 0 ? u"city" : u"recentcity");
        break;
    case K::kRecentStreet: {
        const int32_t applied = session != nullptr ? session->ApplyStreetEntry(entry) : 0;
        if (applied == SL::kChosen)
            TakeFork(wizards, u"street");
        else if (applied == SL::kCentre)
            TakeFork(wizards, u"citycenter");
        else if (applied == SL::kNotResolved)
            TakeFork(wizards, u"recentstreet");
        break;
    }
    case 13:
    case K::kFavourite:
        if (const StopRecord* stop = SearchSession_LocationOf(entry)) StopRecord_Copy(&wizards->Stop, stop);
        TakeFork(wizards, u"poi");
        break;
    default:
        break;
    }
    entry->Release();
}
