/*
 * Runs the flow service against a map tool's own grids, keeping its override files in a temporary
 * folder under the device root. Start prepares the folder, settings and override sets before it
 * creates the service; MakeDrawer needs that service, and ShowIn then turns the layer on. After a
 * frame, WaitUntilIdle polls the service until its work is done, ReloadGrids drops the loaded
 * grids, and Report describes what the drawer last showed.
 */
#include "tools/flowtraffic/MapFlowTraffic.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grid/GridDataMgr.h"
#include "grid/GridModule.h"
#include "grid/GridOverrideSets.h"
#include "map/MapView.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "traffic/FlowTrafficService.h"
#include "traffic/TrafficFlowDrawer.h"

namespace {

constexpr uint32_t kPollMs = 50;
// Ten times the layer's image delay.
constexpr uint32_t kImageTimerWaitMs = 10 * TrafficFlowDrawer::kImageDelayMs;

} // namespace

MapFlowTraffic::MapFlowTraffic() = default;

// Teardown follows a partial Start too, as each step checks its own member. The service stops
// before the override sets are detached, and the folder goes last. The manager given to Start is
// used here, so it must outlive this object.
MapFlowTraffic::~MapFlowTraffic() {
    if (m_service) m_service->Stop(-1, 1);
    if (m_manager) m_manager->SetOverrideSets(nullptr);
    m_service.reset();
    if (!m_folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
}

bool MapFlowTraffic::Start(const Options& options, ConfigStore& store, GridDataMgr& manager,
                           const std::string& deviceRoot) {
    std::string pattern = deviceRoot + "/flow-overrides.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "flow traffic: no folder for the overrides in \"%s\"\n", deviceRoot.c_str());
        return false;
    }
    // Kept before the steps that can still fail, so that the destructor removes the folder after a
    // failed Start.
    m_folder = pattern;
    CWideString folder;
    // Only the last path part is stored, between backslashes: "<root>/flow-overrides.Ab12Cd" gives
    // "\flow-overrides.Ab12Cd\".
    folder.AssignNarrow(("\\" + std::filesystem::path(m_folder).filename().string() + "\\").c_str());
    store.SetUserDirectory("LRInfoDir", folder);
    store.SetString("user\\FlowTraffic", "SoapEndpointUrl", options.endpoint.c_str());
    if (!options.user.empty()) store.SetString("user\\TrovelaWebService", "Username", options.user.c_str());
    if (!options.passwordFile.empty()) {
        std::ifstream file(options.passwordFile);
        std::string password;
        if (!file || !std::getline(file, password)) {
            std::fprintf(stderr, "flow traffic: cannot read the password file\n");
            return false;
        }
        const int stored = QorService_StorePassword(kLiveServiceSection, password.c_str());
        // Wiped before the result is tested, so that neither outcome leaves the text in this
        // buffer.
        std::fill(password.begin(), password.end(), '\0');
        if (!stored) return false;
    }
    // The tool's grids take the flow overrides as the Grid module's do.
    m_manager = &manager;
    manager.SetOverrideSets(GetGridOverrides());
    m_service = std::make_unique<FlowTrafficService>();
    m_service->Start();
    return m_service->Running();
}

MapDrawer* MapFlowTraffic::MakeDrawer() {
    if (!m_service) return nullptr;
    m_drawer = HeapNew<TrafficFlowDrawer>(m_service.get());
    if (m_drawer) m_drawer->AddRef();
    return m_drawer;
}

void MapFlowTraffic::ShowIn(MapView& view) {
    view.SetDrawFlags(view.DrawFlags() | TrafficFlowDrawer::kLayerBit);
    if (m_drawer) {
        m_drawer->SetVisible(true);
        m_drawer->InitViewMask();
    }
}

// Without image mode, ms = 120 gives checks at 0, 50 and 100 ms, then false. Time spent in the
// image wait counts towards ms as well.
bool MapFlowTraffic::WaitUntilIdle(uint32_t ms) {
    if (!m_service) return false;
    uint32_t waited = 0;
    // In image mode the request goes only when the layer's timer has fired after the frame.
    if (m_drawer && m_drawer->ImageMode())
        for (; waited < kImageTimerWaitMs && m_service->CountPending(FlowRequestKind::kImage, true) == 0 &&
               m_service->Diagnostics().imageRequests == 0;
             waited += kPollMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    // A tool's wait: the worker's state is polled until it has nothing left.
    for (; waited < ms; waited += kPollMs) {
        // Both tests are needed: a request may still be queued while the worker is not busy.
        if (!m_service->Busy() && m_service->CountPending(FlowRequestKind::kAll, true) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return false;
}

void MapFlowTraffic::ReloadGrids() {
    // Does nothing until Start has stored the manager.
    if (m_manager) m_manager->RemoveGrid(GridDataMgr::kAllGrids);
}

std::string MapFlowTraffic::Report() const {
    char line[96];
    if (m_drawer && m_drawer->ImageMode())
        std::snprintf(line, sizeof line, "flow image %s", m_drawer->ShowsImage() ? "shown" : "missing");
    else
        std::snprintf(line, sizeof line, "flow %u bands in %u grids", m_drawer ? m_drawer->BandsDrawn() : 0u,
                      m_drawer ? m_drawer->GridsDrawn() : 0u);
    return line;
}
