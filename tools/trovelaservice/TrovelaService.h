// A small live service of the project's own, on 127.0.0.1, for the tests of the live-service clients:
// gSOAP's service side of the same interface (qorwebservices_server) answering the seven operations.
//
// - TrafficFlowBox: one qor3:Flow per location of the data set's TMC table inside a box of the asked
//   road classes (Frcs: the highest class taken, 0 all); TrafficFlowRoute: one per TMC key asked. The
//   reference speed follows the road class; the measured speed a fixed pattern over the location
//   code, so some keys read heavy congestion, some light, the rest free flow.
// - TrafficFlowBoxImage: a PNG of the asked size, the box's flows as coloured squares.
// - TrafficFlowTakeSnapshot: a rising number. LocalSearch with --data: the places of the data set's
//   POI sets of the category whose key is the query (else whose names hold it), nearest the point
//   first, paged by offset and numResults; without data a canned answer. WeatherConditions: the
//   current conditions and three days, CacheMinutes from --cache-minutes (30). FuelPriceSearch with
//   --data: the data set's fuel stations nearest first, paged, each with Unleaded95 and Diesel prices
//   in euros of a fixed pattern; without data a canned station.
// - The store (--store <folder>): SubmitGPSTracks unpacks the received pack into
//   <folder>/uploads/<n>/ (a pack that does not read is a fault) and logs the report's lines;
//   CheckForContentListUpdate offers contentversionlist.pds when the device's version differs from the
//   folder's cvlversion.dat (its URL with every answer under --list-url-always); GetContentFile "T_N"
//   the newest T_N_<version>.pds of the folder;
//   GetMapSetInfo one version per line "id;url;size" of mapsets.txt with the asked id. URLs name the
//   file under http://127.0.0.1:<port>/store/ (the service does not serve them).
// - A client fault when the AuthHeader's user name or password differ from the configured ones, and
//   for an unknown request. One log line per request, never the password; the reply never echoes the
//   request's header.
//
// - --delay-ms <n>: every answer of the SOAP port is held n ms after its request was read (a client
//   that closes meanwhile gets none), so a request stays under way long enough to be cancelled.
//
// One request at a time, on the thread that runs the loop, under the state's data lock.
#pragma once

#include <cstdint>
#include <functional>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct ServiceLocation {
    std::string key; // "950+00012"
    uint16_t code = 0;
    int32_t lat = 0; // micro-degrees
    int32_t lon = 0;
    uint32_t roadClass = 0;
};

struct ServicePlaces; // the data set's places, kept open while the service runs
class ToolDataSet;
class ToolTripSet;
class DisplaySurface565;
class POISetManager;

struct ServiceState {
    std::string user;     // empty: no check
    std::string password; // read from the password file
    std::vector<ServiceLocation> locations;
    int32_t snapshot = 0;
    std::string tlsKeyFile;          // PEM key and certificate: https instead of http
    std::string storeFolder;         // the store's files and uploads; empty: the store operations fault
    int uploads = 0;                 // uploads taken in this run
    int port = 0;                    // the port bound
    int cacheMinutes = 30;           // the weather answers' CacheMinutes
    int filePort = 0;                // with --store: the port its files are served on over HTTP GET
    long long cutBytes = -1;         // --cut: each file's first transfer ends after this many bytes
    bool listUrlAlways = false;      // --list-url-always: the content list's URL also when not newer
    int delayMs = 0;                 // --delay-ms: each answer held this long (the connection at once)
    ServicePlaces* places = nullptr; // with --data: LocalSearch answers from its places
    std::FILE* log = stdout;
    // Held while a request reads the data set (the SOAP loop and the live server's links share it).
    std::mutex dataLock;
};

// The TMC locations of the data set in folder (as ToolDataFolder reads it); false with a message.
bool LoadServiceLocations(const std::string& folder, ServiceState* state, std::string* error);
// The data set's places for LocalSearch, kept open until FreeServicePlaces; false with a message.
bool LoadServicePlaces(const std::string& folder, ServiceState* state, std::string* error);
void FreeServicePlaces(ServiceState* state);
// The data set and its places behind the state's places (read under dataLock).
ToolDataSet& ServicePlacesData(ServicePlaces& places);
POISetManager& ServicePlacesManager(ServicePlaces& places);
// The same data set as the trip code routes over it (one per process).
ToolTripSet& ServicePlacesTrips(ServicePlaces& places);
// A PNG of the size (each side 1 to 2048) of the drawing on the service's light background; false (png
// empty) for another size or when the surface or the PNG cannot be made.
bool ServiceDrawPng(int32_t width, int32_t height, std::vector<uint8_t>* png,
                    const std::function<void(DisplaySurface565&)>& draw);
// The reference speed (km/h) of a road class and the measured one of a location.
int32_t ServiceReferenceSpeed(uint32_t roadClass);
int32_t ServiceMeasuredSpeed(const ServiceLocation& location);
// Binds 127.0.0.1:port (0: a free one), prints "listening on 127.0.0.1:<port>" and serves until the
// process is stopped, over TLS with the state's key file when it names one. Non-zero when the port
// cannot be bound or the key not used.
int RunTrovelaService(int port, ServiceState* state);
