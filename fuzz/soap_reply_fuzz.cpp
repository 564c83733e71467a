// Feeds arbitrary bytes to the live service's reply readers through the context's receive hook, as a
// client context set up like the program's. The first byte picks the response read (one of the seven,
// or none, so only a fault can be read) and whether the bytes are wrapped in an envelope body or come
// as the whole HTTP reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qorwebservices/QorSoapContext.h"
#include "soapH.h"

namespace {

struct Wire {
    std::string bytes;
    size_t read = 0;
};

size_t Receive(struct soap* soap, char* out, size_t length) {
    Wire* wire = static_cast<Wire*>(soap->user);
    const size_t n = std::min(length, wire->bytes.size() - wire->read);
    std::memcpy(out, wire->bytes.data() + wire->read, n);
    wire->read += n;
    return n;
}

int Close(struct soap*) {
    return SOAP_OK;
}

std::string Wrap(const uint8_t* data, size_t size) {
    const std::string xml =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\"><s:Body>" +
        std::string(reinterpret_cast<const char*>(data), size) + "</s:Body></s:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size()) +
           "\r\n\r\n" + xml;
}

template <class Response> void Read(struct soap* soap, int (*receive)(struct soap*, Response*)) {
    Response response;
    receive(soap, &response);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    Wire wire;
    wire.bytes = (control & 0x80) ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                  : Wrap(data + 1, size - 1);
    struct soap soap;
    soap_init(&soap);
    QorSoap_SetUpContext(&soap);
    soap.user = &wire;
    soap.frecv = Receive;
    soap.fclose = Close;
    switch (control & 0x07) {
    case 0:
        Read(&soap, soap_recv___qor3__TrafficFlowTakeSnapshot);
        break;
    case 1:
        Read(&soap, soap_recv___qor3__TrafficFlowBoxImage);
        break;
    case 2:
        Read(&soap, soap_recv___qor3__LocalSearch);
        break;
    case 3:
        Read(&soap, soap_recv___qor3__WeatherConditions);
        break;
    case 4:
        Read(&soap, soap_recv___qor3__FuelPriceSearch);
        break;
    case 5:
        Read(&soap, soap_recv___qor3__TrafficFlowBox);
        break;
    case 6:
        Read(&soap, soap_recv___qor3__TrafficFlowRoute);
        break;
    default:
        // No response expected: whatever comes is read as a fault.
        if (soap_begin_recv(&soap) == SOAP_OK && soap_envelope_begin_in(&soap) == SOAP_OK &&
            soap_recv_header(&soap) == SOAP_OK && soap_body_begin_in(&soap) == SOAP_OK)
            soap_recv_fault(&soap, 0);
        break;
    }
    // The texts a caller logs are read whatever happened.
    const char** code = soap_faultcode(&soap);
    const char** text = soap_faultstring(&soap);
    const char** detail = soap_faultdetail(&soap);
    volatile size_t lengths = (code && *code ? std::strlen(*code) : 0) +
                              (text && *text ? std::strlen(*text) : 0) +
                              (detail && *detail ? std::strlen(*detail) : 0);
    (void)lengths;
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    return 0;
}
