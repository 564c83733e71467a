// The proxy of the live service TrovelaWebService: the seven operations over the ServiceProxy call
// sequence, each posting its request with the SOAPAction of the qor3 namespace and the operation's name
// and reading its response (or the fault that came instead). Each returns 0 or the runtime's error
// number; the response keeps what the caller passed until sending succeeded.
#pragma once

#include "qorwebservices/ServiceProxy.h"

class TrovelaWebServiceProxy : public ServiceProxy {
public:
    virtual int TrafficFlowTakeSnapshot(_qor3__TrafficFlowTakeSnapshot* request,
                                        _qor3__TrafficFlowTakeSnapshotResponse* response);
    virtual int TrafficFlowBoxImage(_qor3__TrafficFlowBoxImage* request,
                                    _qor3__TrafficFlowBoxImageResponse* response);
    virtual int LocalSearch(_qor3__LocalSearch* request, _qor3__LocalSearchResponse* response);
    virtual int WeatherConditions(_qor3__WeatherConditions* request,
                                  _qor3__WeatherConditionsResponse* response);
    virtual int FuelPriceSearch(_qor3__FuelPriceSearch* request, _qor3__FuelPriceSearchResponse* response);
    virtual int TrafficFlowBox(_qor3__TrafficFlowBox* request, _qor3__TrafficFlowBoxResponse* response);
    virtual int TrafficFlowRoute(_qor3__TrafficFlowRoute* request, _qor3__TrafficFlowRouteResponse* response);
};
