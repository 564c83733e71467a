/*
 * Keeps the friends engine as a row of the application hub. The maker wraps a new engine in a row
 * and starts its processing before the hub gets it. GetAmicorMessaging goes through the hub's
 * making accessor, PeekAmicorMessaging only looks, and both unwrap the row in the same way.
 */
#include "qorapp/qorlivemain/LiveAmicor.h"

#include "app/AppHub.h"
#include "dqorutil/CHeap.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"
#include "qorapp/qorlivemain/friendsmap/FriendsMapDrawers.h"

namespace {

struct AmicorHubRow final : AppHubMember {
    AmicorMessaging engine;
};

AppHubMember* MakeAmicor(AppHub*) {
    AmicorHubRow* row = HeapNew<AmicorHubRow>();
    if (row) row->engine.StartProcessing();
    return row;
}

AmicorMessaging* EngineOf(AppHubMember* member) {
    // A dynamic_cast of null gives null, so a row that was not made and a row of another type end
    // alike.
    AmicorHubRow* row = dynamic_cast<AmicorHubRow*>(member);
    return row ? &row->engine : nullptr;
}

} // namespace

void RegisterAmicorMessaging() {
    AppHub::RegisterMaker(HubRow::kAmicorMessaging, &MakeAmicor);
    // The friends layer reads the engine as it stands: the drawing thread never makes it.
    RegisterFriendsMapDrawers(&PeekAmicorMessaging);
}

AmicorMessaging* GetAmicorMessaging() {
    AppHub* hub = GetAppHub();
    return hub ? EngineOf(hub->GetAmicorMessaging()) : nullptr;
}

AmicorMessaging* PeekAmicorMessaging() {
    AppHub* hub = PeekAppHub();
    return hub ? EngineOf(hub->Peek(HubRow::kAmicorMessaging)) : nullptr;
}
