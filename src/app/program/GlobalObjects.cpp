#include "app/program/GlobalObjects.h"

#include "alert/AlertMgr.h"
#include "app/CHC/CHC.h"
#include "app/QorAppContainer.h"
#include "commio/Commio.h"
#include "compress/Compress.h"
#include "config/ConfigModule.h"
#include "data/DataModule.h"
#include "dqorutil/DQorUtil.h"
#include "geocode/GeoModule.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grid/GridModule.h"
#include "guidance/GuidanceModule.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "map/MapModule.h"
#include "msg/SdkCore.h"
#include "poi/POIModule.h"
#include "qorsdk/Qorsdk.h"
#include "qortmc/receiver/QORTmc.h"
#include "region/RegionModule.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopMgrModule.h"
#include "traffic/TrafficModule.h"
#include "trip/TripModule.h"

namespace {

template <class Module> CModule& Make() {
    return Module::Instance();
}

// The rows in the program's order. The trip table's names, the zoom messages (MainFrame::Init) and the
// heap (CHeap) are ready without a row of their own.
constexpr GlobalObjectRow kRows[] = {
    {"Data", &Make<DataModule>, [] { DataModule::Instance().Registry(); }},
    {"Guidance", &Make<GuidanceModule>, [] { GuidanceModule::Instance().GetState(); }},
    {"Trip", &Make<TripModule>, [] { TripModule::Instance().GetManager(); }},
    {"Config", &Make<ConfigModule>, [] { ConfigModule::Instance().GetStore(); }},
    {"Msg", &Make<SdkCore>, [] { SdkCore::GetOptions(); }},
    {"Qorsdk", &Make<Qorsdk>, [] { Qorsdk::Reference(); }},
    {"Geo", &Make<GeoModule>, [] { GeoModule::Instance().GetContextList(); }},
    {"GPSData", &Make<GPSData>, [] { GPSData::Instance().GetSignalLevel(); }},
    {"POI", &Make<POIModule>, [] { POIModule::Instance().GetManager(); }},
    {"GrfxEngine", &Make<GrfxEngineModule>, [] { GrfxEngineModule::Instance().GetImageCache(); }},
    {"Commio", &Make<Commio>, [] { Commio::Instance().GetThreshold(); }},
    {"StopMgr", &Make<StopMgrModule>, [] { StopMgrModule::Instance().Touch(); }},
    {"StopList", &Make<StopListModule>, [] { StopListModule::Instance().GetList(0); }},
    {"Speech", &Make<Speech>, [] { Speech::Instance().GetSettings(); }},
    {"Grid", &Make<GridModule>, [] { GridModule::Instance().Indexes(); }},
    {"Compress", &Make<Compress>, [] { Compress::Instance().GetDeflater(); }},
    {"DQorUtil", &Make<DQorUtil>, [] { DQorUtil::Instance().GetFileSystem(); }},
    {"QORTmc", &Make<QORTmcModule>, [] { QORTmcModule::Instance().WaitForWindow(); }},
    {"Language", &Make<LanguageModule>, [] { LanguageModule::Instance().GetLanguageObject(); }},
    {"Map", &Make<MapModule>, [] { MapModule::Instance().GetPanSettings(); }},
    {"Region", &Make<RegionModule>, [] { RegionModule::Instance().GetTables(); }},
    {"CHC", &Make<CHC>, [] { CHC::Instance().Initialised(); }},
    {"Traffic", &Make<TrafficModule>, [] { TrafficModule::Instance().GetService(); }},
    {"AlertMgr", &Make<AlertMgrModule>, [] { AlertMgrModule::Instance().GetType(0); }},
    {"QorAppContainer", &Make<QorAppContainer>, nullptr},
    {"Link", &Make<LinkModule>, [] { LinkModule::Instance().GetLinkListCache(); }},
};

} // namespace

std::span<const GlobalObjectRow> GlobalObjectTable() {
    return kRows;
}

void ConstructGlobalObjects() {
    for (const GlobalObjectRow& row : kRows)
        row.make();
}
