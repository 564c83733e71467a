// The proxy of the store service: the four operations the navigator calls (the GPS track upload and
// the three queries of the content updates) over the ServiceProxy call sequence, each posting its
// request with the SOAPAction of the qor1 namespace and the operation's name and reading its response
// (or the fault that came instead). Each returns 0 or the runtime's error number. Without an endpoint
// the compiled store default is taken (kStoreServiceDefaultEndpoint: the project's placeholder host).
#pragma once

#include "qorwebservices/ServiceProxy.h"

class StoreServiceProxy : public ServiceProxy {
public:
    virtual int SubmitGPSTracks(_qor1__SubmitGPSTracks* request, _qor1__SubmitGPSTracksResponse* response);
    virtual int GetMapSetInfo(_qor1__GetMapSetInfo* request, _qor1__GetMapSetInfoResponse* response);
    virtual int CheckForContentListUpdate(_qor1__CheckForContentListUpdate* request,
                                          _qor1__CheckForContentListUpdateResponse* response);
    virtual int GetContentFile(_qor1__GetContentFile* request, _qor1__GetContentFileResponse* response);
};
