// Calls the live services as the navigator's clients do, from the command line.
//
// Usage: liveclient --endpoint <url> [--settings <folder>] upload --tracks <folder> [--keep]
//        liveclient --endpoint <url> [--settings <folder>] local <text> --near <lat,lon> [--offset <n>]
//        liveclient --endpoint <url> [--settings <folder>] weather --at <lat,lon>
//        liveclient --endpoint <url> [--settings <folder>] fuel --near <lat,lon>
//
// upload: the store client sends every ".gps" file of the tracks folder (WebStoreSettings, the account
// of the settings) and prints "status <s> result <r>" (the client's status 0 uploaded, 1 nothing sent,
// 2 failed; the call's result 0, -1 or -2); after an upload the tracks are deleted unless --keep.
// local: one page of the local search around the point; prints "result <i> <distance> <lat>,<lon>
// <title> | <phone>" per result (distances from the point), then "count <n>", or "error <result>".
// weather: the forecast at the point; prints "day <i> <name> <temperature> <icon>" per day (daytime),
// then "count <n>", or "error <result>".
// liveclient --live ...: the Live module against a live server (LiveClientSteps.h).
// fuel: the stations around the point; prints "station <i> <brand> <price> <distance>" per station,
// then "count <n>", or "error <result>".
// The settings folder holds the settings files the clients read and write (the endpoint that worked
// is saved there); without one a temporary folder serves. The data connection follows
// TROVELA_NETWORK as the program's does. Exit status 0 on success, 1 on failure, 2 on bad usage.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "tools/liveclientlive/ClientSettings.h"
#include "tools/liveclientlive/LiveClientSteps.h"
#include "app/CHC/CHC.h"
#include "app/PortListLoader.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "platform/fs/DeviceFiles.h"
#include "qorapp/WebStoreClient.h"
#include "qorapp/qorfuelprices/FuelPricesClient.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "qorapp/qorweather/WeatherClient.h"

namespace {

constexpr int kUsage = 2;
constexpr int kFailed = 1;

int Usage() {
    std::fprintf(stderr,
                 "usage: liveclient --endpoint <url> [--settings <folder>] upload --tracks <folder> "
                 "[--keep]\n       liveclient --endpoint <url> [--settings <folder>] local <text> --near "
                 "<lat,lon> [--offset <n>]\n       liveclient --endpoint <url> [--settings <folder>] weather "
                 "--at <lat,lon>\n");
    return kUsage;
}

// The end of the one call.
class CallEnd final : public CEventListener {
public:
    CallEnd() : CEventListener(kEventWebCallEnded, 0) { Subscribe(); }
    ~CallEnd() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto* value = dynamic_cast<ValueEventPayload*>(payload);
        m_result = value ? int32_t(value->value) : kWebCallFailed;
        m_ended = true;
        m_changed.notify_all();
        return 0;
    }
    int32_t Wait() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_ended; });
        return m_result;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
    int32_t m_result = kWebCallFailed;
};

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--live") == 0) return LiveClientMain(argc, argv);
    std::string endpoint, settings, tracks, command, text;
    bool keep = false, near = false;
    double nearLat = 0, nearLon = 0;
    int offset = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--endpoint" && value) {
            endpoint = argv[++i];
        } else if (a == "--settings" && value) {
            settings = argv[++i];
        } else if (a == "--tracks" && value) {
            tracks = argv[++i];
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "upload" && command.empty()) {
            command = a;
        } else if (a == "local" && command.empty() && value) {
            command = a;
            text = argv[++i];
        } else if ((a == "weather" || a == "fuel") && command.empty()) {
            command = a;
        } else if ((a == "--near" || a == "--at") && value) {
            near = std::sscanf(argv[++i], "%lf,%lf", &nearLat, &nearLon) == 2 && std::fabs(nearLat) <= 90 &&
                   std::fabs(nearLon) <= 180;
            if (!near) return Usage();
        } else if (a == "--offset" && value) {
            offset = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (endpoint.empty() || (command == "upload" && tracks.empty()) || (command != "upload" && !near) ||
        command.empty())
        return Usage();
    if (command == "upload" && !std::filesystem::is_directory(tracks)) {
        std::fprintf(stderr, "liveclient: no folder %s\n", tracks.c_str());
        return kFailed;
    }
    ClientSettings run;
    if (!run.Open(settings)) return kFailed;
    ConfigStore* store = &run.Store();
    CHC::Instance().AddRef();
    // The fuel client's grades ask the GPS store; it goes before the utility module, not at exit.
    GPSData::Instance().AddRef();
    PortListLoader_Load();

    int32_t result = kWebCallFailed;
    if (command == "upload") {
        Config_SetUserString(kStoreSettingsSection, kSoapEndpointUrlKey, endpoint.c_str());
        CWideString trackFolder;
        trackFolder.AssignNarrow((ClientDevicePath(tracks) + "\\").c_str());
        store->SetUserDirectory(kGpsTrackFolderKey, trackFolder);
        CallEnd end;
        WebStoreClient client;
        client.Start();
        result = end.Wait();
        std::printf("status %d result %d\n", client.status, result);
        std::fflush(stdout);
        if (result == kWebCallOk && !keep) client.DeleteUploadedTracks();
    } else if (command == "fuel") {
        Config_SetUserString(kFuelPricesSection, kSoapEndpointUrlKey, endpoint.c_str());
        CallEnd end;
        FuelPricesClient client;
        client.aroundCurrentPosition = 0;
        client.centreLatitude = int32_t(nearLat * 1000000.0);
        client.centreLongitude = int32_t(nearLon * 1000000.0);
        client.Start();
        result = end.Wait();
        if (result != kWebCallOk) {
            std::printf("error %d\n", result);
        } else {
            for (int32_t i = 0; i < client.GetCount(); ++i)
                std::printf("station %d %s %s %s\n", int(i), client.GetResultBrand(i).GetNarrowText(),
                            client.GetResultPriceText(i).GetNarrowText(),
                            client.GetResultDistanceText(i).GetNarrowText());
            std::printf("count %d\n", int(client.GetCount()));
        }
        std::fflush(stdout);
    } else if (command == "weather") {
        Config_SetUserString(kWeatherSection, kSoapEndpointUrlKey, endpoint.c_str());
        CallEnd end;
        WeatherClient client;
        client.latitude = int32_t(nearLat * 1000000.0);
        client.longitude = int32_t(nearLon * 1000000.0);
        client.Start();
        result = end.Wait();
        if (result != kWebCallOk) {
            std::printf("error %d\n", result);
        } else {
            for (int32_t i = 0; i < client.ForecastDayCount(); ++i)
                std::printf("day %d %s %s %s\n", int(i), client.GetForecastDayName(i).GetNarrowText(),
                            client.GetForecastTemperatureText(i, true).GetNarrowText(),
                            client.GetForecastIconName(i, true, false).GetNarrowText());
            std::printf("count %d\n", int(client.ForecastDayCount()));
        }
        std::fflush(stdout);
    } else {
        Config_SetUserString(kLocalSearchSection, kSoapEndpointUrlKey, endpoint.c_str());
        CallEnd end;
        LocalSearchClient client;
        client.aroundCurrentPosition = 0;
        client.searchText.AssignNarrow(text.c_str());
        client.centreLatitude = int32_t(nearLat * 1000000.0);
        client.centreLongitude = int32_t(nearLon * 1000000.0);
        client.offset = offset;
        client.Start();
        result = end.Wait();
        if (result != kWebCallOk) {
            std::printf("error %d\n", result);
        } else {
            for (int32_t i = 0; i < client.GetCount(); ++i) {
                const ResultPoint p = client.GetLatLongAt(i);
                CWideString phone;
                if (client.SetSelected(i)) phone = client.GetSelectedPhone();
                std::printf("result %d %s %.6f,%.6f %s | %s\n", int(i),
                            client.GetResultDistanceText(i).GetNarrowText(), p.y / 1000000.0, p.x / 1000000.0,
                            client.GetResultTitle(i).GetNarrowText(), phone.GetNarrowText());
            }
            std::printf("count %d\n", int(client.GetCount()));
        }
        std::fflush(stdout);
    }

    GPSData::Instance().Release();
    CHC_Reset();
    CHC::Instance().Release();
    return result == kWebCallOk ? 0 : kFailed;
}
