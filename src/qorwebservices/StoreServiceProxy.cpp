#include "qorwebservices/StoreServiceProxy.h"

#include <string>

#include "qorwebservices/QorNamespaces.h"

namespace {

// The SOAPAction of an operation: the qor1 namespace URI and the operation's name.
#define QOR1_ACTION(name) "http://services.trovela.invalid/" #name

// The glue between an operation's generated wrapper, request and response and the call sequence.
#define QOR1_OPERATION(name)                                                                                 \
    void Serialize##name(struct soap* soap, const void* wrapper) {                                           \
        soap_serialize___qor1__##name(soap, static_cast<const struct __qor1__##name*>(wrapper));             \
    }                                                                                                        \
    int Put##name(struct soap* soap, const void* wrapper) {                                                  \
        return soap_put___qor1__##name(soap, static_cast<const struct __qor1__##name*>(wrapper),             \
                                       "-qor1:" #name, "");                                                  \
    }                                                                                                        \
    void Default##name(struct soap* soap, void* response) {                                                  \
        static_cast<_qor1__##name##Response*>(response)->soap_default(soap);                                 \
    }                                                                                                        \
    bool Get##name(struct soap* soap, void* response) {                                                      \
        return static_cast<_qor1__##name##Response*>(response)->soap_get(soap, "qor1:" #name "Response",     \
                                                                         nullptr) != nullptr;                \
    }

QOR1_OPERATION(SubmitGPSTracks)
QOR1_OPERATION(GetMapSetInfo)
QOR1_OPERATION(CheckForContentListUpdate)
QOR1_OPERATION(GetContentFile)

static_assert(std::char_traits<char>::length(QOR1_ACTION(x)) == sizeof(kQor1NamespaceUri),
              "the SOAPAction is the qor1 URI and the operation's name");

} // namespace

#define QOR1_CALL(name, request, response)                                                                   \
    struct __qor1__##name wrapper;                                                                           \
    wrapper.qor1__##name = request;                                                                          \
    return Call({QOR1_ACTION(name), kStoreServiceDefaultEndpoint, Serialize##name, Put##name, &wrapper,      \
                 response, Default##name, Get##name})

int StoreServiceProxy::SubmitGPSTracks(_qor1__SubmitGPSTracks* request,
                                       _qor1__SubmitGPSTracksResponse* response) {
    QOR1_CALL(SubmitGPSTracks, request, response);
}

int StoreServiceProxy::GetMapSetInfo(_qor1__GetMapSetInfo* request, _qor1__GetMapSetInfoResponse* response) {
    QOR1_CALL(GetMapSetInfo, request, response);
}

int StoreServiceProxy::CheckForContentListUpdate(_qor1__CheckForContentListUpdate* request,
                                                 _qor1__CheckForContentListUpdateResponse* response) {
    QOR1_CALL(CheckForContentListUpdate, request, response);
}

int StoreServiceProxy::GetContentFile(_qor1__GetContentFile* request,
                                      _qor1__GetContentFileResponse* response) {
    QOR1_CALL(GetContentFile, request, response);
}
