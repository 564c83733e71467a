/*
 * Supplies the hub's contacts and photo rows: registered makers build the objects, two accessors
 * give back their concrete types, and the photo row passes its hub through the library as the
 * context from which the marker callback finds the current map.
 */
#include "app/AppContactsAndPhotos.h"

#include "dqorutil/CHeap.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapControl.h"
#include "widgets/GuiRoot.h"

namespace {

// Does nothing without a root or surface manager, so contacts can also be made with no UI up.
void ShowBusy(bool on) {
    GuiRoot* root = GetGuiRoot();
    if (CQorSurfaceMgr* manager = root != nullptr ? root->SurfaceManager() : nullptr) manager->ShowWaitCursor(on);
}

// The source reads every card of the store and of the SIM folder when made: the wait cursor shows meanwhile.
AppHubMember* MakeContacts(AppHub*) {
    ShowBusy(true);
    AppContacts* contacts = HeapNew<AppContacts>();
    ShowBusy(false);
    return contacts;
}

AppHubMember* MakePhotoLibrary(AppHub* hub) {
    return HeapNew<AppPhotoLibrary>(hub);
}

// The context must be the hub that ShowOnMap passes; any map answer other than 1 counts as
// failure.
int MarkOnMap(void* context, int32_t longitude, int32_t latitude) {
    auto* hub = static_cast<AppHub*>(context);
    return hub != nullptr && Map_SetPhotoNavLocation(hub->CurrentMapId(), longitude, latitude) == 1 ? 1 : 0;
}

} // namespace

AppContacts::AppContacts() = default;

int32_t AppContacts::Release() {
    // The decrement's own result is kept, so only one of several releasing threads sees zero.
    const int32_t left = --m_references;
    if (left == 0) HeapDelete(this);
    return left;
}

uint32_t AppContacts::AddressFlags(int32_t contact) {
    // Stays 0, no kinds, if the source writes nothing.
    uint32_t bits = 0;
    source.GetAddressKinds(contact, &bits);
    return bits;
}

int AppPhotoLibrary::ShowOnMap(int32_t i) {
    return library.ShowOnMap(i, MarkOnMap, m_hub);
}

void RegisterContactsAndPhotos() {
    AppHub::RegisterMaker(HubRow::kContacts, MakeContacts);
    AppHub::RegisterMaker(HubRow::kPhotoLibrary, MakePhotoLibrary);
}

ContactSource* AppHub_GetContactSource(AppHub* hub) {
    auto* row = hub != nullptr ? dynamic_cast<AppContacts*>(hub->GetContacts()) : nullptr;
    return row != nullptr ? &row->source : nullptr;
}

AppPhotoLibrary* AppHub_GetPhotoLibrary(AppHub* hub) {
    return hub != nullptr ? dynamic_cast<AppPhotoLibrary*>(hub->GetPhotoLibrary()) : nullptr;
}
