// Flow traffic for a tool that draws the map (maprender --traffic): the flow-traffic service over the
// tool's data set against a live service, its override sets in a temporary folder inside the device
// (removed at the end), the flow layer made over that service and shown in the view (layer bit
// 0x40000000), and a wait until the service has answered what the layer asked for.
//
// One per process, on the tool's main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ConfigStore;
class FlowTrafficService;
class GridDataMgr;
class MapDrawer;
class MapView;
class TrafficFlowDrawer;

class MapFlowTraffic {
public:
    struct Options {
        std::string endpoint;
        std::string user;
        std::string passwordFile;
    };

    MapFlowTraffic();
    ~MapFlowTraffic();
    MapFlowTraffic(const MapFlowTraffic&) = delete;
    MapFlowTraffic& operator=(const MapFlowTraffic&) = delete;

    // deviceRoot: the host folder of the device (the data folder's parent). False, with a message on
    // stderr, when the settings or the folder could not be made.
    bool Start(const Options& options, ConfigStore& store, GridDataMgr& manager,
               const std::string& deviceRoot);
    // The layer over this service, with one reference (null before Start).
    MapDrawer* MakeDrawer();
    // Shows the layer the view made and sets its bit in the view's feature word.
    void ShowIn(MapView& view);
    // Waits (up to ms of real time) until nothing is queued or running, in image mode after the layer's
    // timer has asked; whether the service went idle.
    bool WaitUntilIdle(uint32_t ms);
    // The grids read before the answers are read again, with their flow.
    void ReloadGrids();
    // "flow <n> bands in <g> grids" of the layer's last frame; for a large view "flow image shown" (or
    // "missing").
    std::string Report() const;

private:
    std::unique_ptr<FlowTrafficService> m_service;
    GridDataMgr* m_manager = nullptr;
    TrafficFlowDrawer* m_drawer = nullptr;
    std::string m_folder;
};
