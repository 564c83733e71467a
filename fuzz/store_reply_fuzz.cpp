// Feeds arbitrary bytes as the store service's reply to each of the store proxy's four operations, on a
// context set up as the store client's (the proxy's own), through the proxy's whole call sequence: the
// request goes nowhere, the bytes come back as the answer. The first byte picks the operation and
// whether the bytes come wrapped in an envelope body or as the whole HTTP reply.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qorwebservices/StoreServiceProxy.h"

namespace {

struct Wire {
    std::string bytes;
    size_t read = 0;
    int descriptor = -1;
};

Wire* WireOf(struct soap* soap) {
    return static_cast<Wire*>(soap->user);
}

// The runtime is handed /dev/null: every read and write goes to the hooks.
SOAP_SOCKET Open(struct soap* soap, const char*, const char*, int) {
    return soap->socket = WireOf(soap)->descriptor;
}

int Close(struct soap* soap) {
    soap->socket = SOAP_INVALID_SOCKET;
    return SOAP_OK;
}

int Send(struct soap*, const char*, size_t) {
    return SOAP_OK;
}

size_t Receive(struct soap* soap, char* out, size_t length) {
    Wire* wire = WireOf(soap);
    const size_t n = std::min(length, wire->bytes.size() - wire->read);
    std::memcpy(out, wire->bytes.data() + wire->read, n);
    wire->read += n;
    return n;
}

std::string Wrap(const uint8_t* data, size_t size) {
    const std::string xml =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:st=\"http://services.trovela.invalid/\"><s:Body>" +
        std::string(reinterpret_cast<const char*>(data), size) + "</s:Body></s:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size()) +
           "\r\n\r\n" + xml;
}

// What a caller reads of the results: every version's URL and size, every price.
size_t Walk(const qor1__DownloadableMapData* data) {
    size_t seen = 0;
    if (data == nullptr) return 0;
    for (int i = 0; i < data->__sizeVersions; ++i) {
        const qor1__DownloadableMapDataVersion* v = data->Versions[i];
        if (v == nullptr) continue;
        seen += (v->URL ? std::strlen(v->URL) : 0) + size_t(v->FileSize & 1);
        if (v->Prices != nullptr)
            for (int p = 0; p < v->Prices->__sizeMapDataPrice; ++p)
                seen += v->Prices->MapDataPrice[p] ? size_t(v->Prices->MapDataPrice[p]->Price > 0) : 0;
    }
    return seen;
}

size_t Walk(const qor1__ContentQueryResult* result) {
    return result != nullptr && result->UpdateAvailable && result->DownloadURL
               ? std::strlen(result->DownloadURL)
               : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    Wire wire;
    wire.bytes = (control & 0x80) ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                  : Wrap(data + 1, size - 1);
    wire.descriptor = open("/dev/null", O_RDWR | O_CLOEXEC);
    volatile size_t seen = 0;
    {
        StoreServiceProxy proxy;
        struct soap* soap = proxy.Soap();
        soap->user = &wire;
        soap->fopen = Open;
        soap->fclose = Close;
        soap->fsend = Send;
        soap->frecv = Receive;
        proxy.endpoint = "http://127.0.0.1:9/service.asmx";
        switch (control & 0x03) {
        case 0: {
            _qor1__SubmitGPSTracks request;
            request.soap_default(soap);
            _qor1__SubmitGPSTracksResponse response;
            proxy.SubmitGPSTracks(&request, &response);
            break;
        }
        case 1: {
            _qor1__GetMapSetInfo request;
            request.soap_default(soap);
            _qor1__GetMapSetInfoResponse response;
            if (proxy.GetMapSetInfo(&request, &response) == SOAP_OK)
                seen = Walk(response.GetMapSetInfoResult);
            break;
        }
        case 2: {
            _qor1__CheckForContentListUpdate request;
            request.soap_default(soap);
            _qor1__CheckForContentListUpdateResponse response;
            if (proxy.CheckForContentListUpdate(&request, &response) == SOAP_OK)
                seen = Walk(response.CheckForContentListUpdateResult);
            break;
        }
        default: {
            _qor1__GetContentFile request;
            request.soap_default(soap);
            _qor1__GetContentFileResponse response;
            if (proxy.GetContentFile(&request, &response) == SOAP_OK)
                seen = Walk(response.GetContentFileResult);
            break;
        }
        }
        // The fault texts a caller logs are read whatever happened.
        const char* text = proxy.FaultString();
        const char* detail = proxy.FaultDetail();
        seen = seen + (text ? std::strlen(text) : 0) + (detail ? std::strlen(detail) : 0);
        soap->socket = SOAP_INVALID_SOCKET;
    }
    (void)seen;
    close(wire.descriptor);
    return 0;
}
