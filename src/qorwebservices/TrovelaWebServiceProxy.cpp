#include "qorwebservices/TrovelaWebServiceProxy.h"

#include <string>

#include "qorwebservices/QorNamespaces.h"

namespace {

// The SOAPAction of an operation: the qor3 namespace URI and the operation's name.
#define QOR_ACTION(name) "http://services.trovela.invalid/TrovelaWebService/" #name

// The glue between an operation's generated wrapper, request and response and the call sequence.
#define QOR_OPERATION(name)                                                                                  \
    void Serialize##name(struct soap* soap, const void* wrapper) {                                           \
        soap_serialize___qor3__##name(soap, static_cast<const struct __qor3__##name*>(wrapper));             \
    }                                                                                                        \
    int Put##name(struct soap* soap, const void* wrapper) {                                                  \
        return soap_put___qor3__##name(soap, static_cast<const struct __qor3__##name*>(wrapper),             \
                                       "-qor3:" #name, "");                                                  \
    }                                                                                                        \
    void Default##name(struct soap* soap, void* response) {                                                  \
        static_cast<_qor3__##name##Response*>(response)->soap_default(soap);                                 \
    }                                                                                                        \
    bool Get##name(struct soap* soap, void* response) {                                                      \
        return static_cast<_qor3__##name##Response*>(response)->soap_get(soap, "qor3:" #name "Response",     \
                                                                         nullptr) != nullptr;                \
    }

QOR_OPERATION(TrafficFlowTakeSnapshot)
QOR_OPERATION(TrafficFlowBoxImage)
QOR_OPERATION(LocalSearch)
QOR_OPERATION(WeatherConditions)
QOR_OPERATION(FuelPriceSearch)
QOR_OPERATION(TrafficFlowBox)
QOR_OPERATION(TrafficFlowRoute)

static_assert(std::char_traits<char>::length(QOR_ACTION(x)) == sizeof(kQor3NamespaceUri),
              "the SOAPAction is the qor3 URI and the operation's name");

} // namespace

#define QOR_CALL(name, request, response)                                                                    \
    struct __qor3__##name wrapper;                                                                           \
    wrapper.qor3__##name = request;                                                                          \
    return Call({QOR_ACTION(name), kTrovelaWebServiceDefaultEndpoint, Serialize##name, Put##name, &wrapper,  \
                 response, Default##name, Get##name})

int TrovelaWebServiceProxy::TrafficFlowTakeSnapshot(_qor3__TrafficFlowTakeSnapshot* request,
                                                    _qor3__TrafficFlowTakeSnapshotResponse* response) {
    QOR_CALL(TrafficFlowTakeSnapshot, request, response);
}

int TrovelaWebServiceProxy::TrafficFlowBoxImage(_qor3__TrafficFlowBoxImage* request,
                                                _qor3__TrafficFlowBoxImageResponse* response) {
    QOR_CALL(TrafficFlowBoxImage, request, response);
}

int TrovelaWebServiceProxy::LocalSearch(_qor3__LocalSearch* request, _qor3__LocalSearchResponse* response) {
    QOR_CALL(LocalSearch, request, response);
}

int TrovelaWebServiceProxy::WeatherConditions(_qor3__WeatherConditions* request,
                                              _qor3__WeatherConditionsResponse* response) {
    QOR_CALL(WeatherConditions, request, response);
}

int TrovelaWebServiceProxy::FuelPriceSearch(_qor3__FuelPriceSearch* request,
                                            _qor3__FuelPriceSearchResponse* response) {
    QOR_CALL(FuelPriceSearch, request, response);
}

int TrovelaWebServiceProxy::TrafficFlowBox(_qor3__TrafficFlowBox* request,
                                           _qor3__TrafficFlowBoxResponse* response) {
    QOR_CALL(TrafficFlowBox, request, response);
}

int TrovelaWebServiceProxy::TrafficFlowRoute(_qor3__TrafficFlowRoute* request,
                                             _qor3__TrafficFlowRouteResponse* response) {
    QOR_CALL(TrafficFlowRoute, request, response);
}
