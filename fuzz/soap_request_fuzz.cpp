// Feeds arbitrary bytes as a request to the project's own live service (tools/trovelaservice), through
// the context's receive hook: the HTTP header and the envelope are parsed and dispatched as the
// service parses them, the answer goes nowhere. The first byte chooses whether the bytes come as the
// whole request or as the body of a POST.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "TrovelaService.h"
#include "qorwebservices/QorSoapContext.h"
#include "soapH.h"

namespace {

struct Wire {
    std::string bytes;
    size_t read = 0;
};

Wire g_wire;

size_t ReceiveInput(struct soap*, char* out, size_t length) {
    const size_t n = std::min(length, g_wire.bytes.size() - g_wire.read);
    std::memcpy(out, g_wire.bytes.data() + g_wire.read, n);
    g_wire.read += n;
    return n;
}

int SendNowhere(struct soap*, const char*, size_t) {
    return SOAP_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static ServiceState state;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    state.log = sink;
    state.user = "driver";
    state.password = "pw";
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    g_wire.read = 0;
    g_wire.bytes = (data[0] & 1)
                       ? body
                       : "POST /TrovelaWebService.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                         "text/xml\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    struct soap soap;
    soap_init(&soap);
    QorSoap_SetUpContext(&soap);
    soap.user = &state;
    soap.frecv = ReceiveInput;
    soap.fsend = SendNowhere;
    soap_serve(&soap);
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    return 0;
}
