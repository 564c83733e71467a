#include "app/WizMgr.h"

#include "app/AppHub.h"
#include "dqorutil/CHeap.h"

namespace {

WizMgr* g_instance = nullptr;

} // namespace

WizMgr* WizMgr::Instance() {
    // Reading the wizard declarations may report a document fault through the message popup, which
    // asks for the manager again: that inner call gets none rather than a second manager.
    static bool making = false;
    if (g_instance == nullptr && !making) {
        making = true;
        WizMgr* made = HeapNew<WizMgr>();
        making = false;
        g_instance = made;
    }
    return g_instance;
}

void WizMgr::DeleteInstance() {
    WizMgr* manager = g_instance;
    g_instance = nullptr;
    HeapDelete(manager);
}

WizMgr::WizMgr() {
    ResetStopRecord(&Stop);
    ResetStopRecord(&MapShownStop);
    Reset(nullptr);
}

void WizMgr::Reset(const StopRecord* stop) {
    // An empty name is left alone: nothing to give back.
    if (!PoiSearchName.IsEmpty()) PoiSearchName = CWideString();
    TypeAnythingMode = 0;
    PoiNameMatchMode = 1;
    PreviewOnAdd = 1;
    ContactIndex = -1;
    if (stop != nullptr) {
        StopRecord_Copy(&Stop, stop);
    } else {
        ClarifyLevel = -1;
        ResetStopRecord(&Stop);
    }
    ResetStopRecord(&MapShownStop);
    if (AppHub* hub = GetAppHub())
        if (SearchSessionTarget* session = hub->GetSearchSession()) session->SetTargetStop(&Stop, stop != nullptr);
}

int32_t WizMgrNext(QorWidget*, QorWidget*) {
    if (WizMgr* manager = WizMgr::Instance()) manager->Next(1);
    return 0;
}

int32_t WizMgrBack(QorWidget*, QorWidget*) {
    if (WizMgr* manager = WizMgr::Instance()) manager->Back(1);
    return 0;
}

int32_t WizMgrCancel(QorWidget*, QorWidget*) {
    if (WizMgr* manager = WizMgr::Instance()) manager->Cancel();
    return 0;
}
