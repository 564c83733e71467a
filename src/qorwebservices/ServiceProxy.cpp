/*
 * Runs one SOAP request and reply over a gSOAP context that the proxy owns. Call puts the deadline
 * around Exchange, which settles the endpoint, refuses a password bound for an unsuitable URL,
 * prepares TLS, writes the message and reads the answer. What differs between operations (wrapper,
 * serializer, response reader) comes in through the Operation. The endpoint, the header and the
 * TLS state stay in the object between calls, so set the header before Call and read reply data
 * and faults before Destroy.
 */
#include "qorwebservices/ServiceProxy.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qorwebservices/QorNamespaces.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "qorwebservices/QorSoapContext.h"

namespace {

constexpr char kHttp[] = "http://";
constexpr char kHttps[] = "https://";

bool HasPassword(const char* password) {
    return password != nullptr && password[0] != 0;
}

// The host of a URL: after the scheme, up to a port, path or the end ("[::1]" kept whole).
std::string HostOf(const std::string& url, size_t schemeLength) {
    const size_t start = schemeLength;
    if (start < url.size() && url[start] == '[') {
        const size_t close = url.find(']', start);
        return close == std::string::npos ? url.substr(start) : url.substr(start, close - start + 1);
    }
    const size_t end = url.find_first_of(":/?", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// localhost, an IPv4 address of 127.0.0.0/8 (a dotted address, not a name that begins like one), or ::1.
bool IsLoopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

} // namespace

ServiceProxy::ServiceProxy() {
    soap_init(&m_soap);
    QorSoap_SetUpContext(&m_soap);
}

ServiceProxy::~ServiceProxy() {
    Destroy();
    soap_done(&m_soap);
}

// The modes are added to those already set, so the UTF-8 mode from the constructor stays on. With
// the endpoint back at null, the next call takes its operation's default.
void ServiceProxy::Init(soap_mode inputMode, soap_mode outputMode) {
    soap_set_namespaces(&m_soap, namespaces);
    soap_set_imode(&m_soap, inputMode);
    soap_set_omode(&m_soap, outputMode);
    QorSoap_ApplyLimits(&m_soap);
    endpoint = nullptr;
}

// C++ objects go before the plain data, as gSOAP requires. Header and fault may point into the
// memory just released, so both are reset.
void ServiceProxy::Destroy() {
    soap_destroy(&m_soap);
    soap_end(&m_soap);
    m_soap.header = nullptr;
    m_soap.fault = nullptr;
}

void ServiceProxy::NoHeader() {
    m_soap.header = nullptr;
}

SOAP_ENV__Header* ServiceProxy::GetHeader() {
    return m_soap.header;
}

// Stores the pointers without copying, so both objects must live until the call is over. Each call
// replaces both entries; a null one leaves that header out.
void ServiceProxy::SetHeader(qor1__AuthHeader* store, qor3__AuthHeader* live) {
    soap_header(&m_soap);
    if (m_soap.header == nullptr) return;
    m_soap.header->qor1__AuthHeader_ = store;
    m_soap.header->qor3__AuthHeader_ = live;
}

SOAP_ENV__Fault* ServiceProxy::Fault() {
    return m_soap.fault;
}

const char* ServiceProxy::FaultString() {
    // Makes sure a fault structure exists for the current error before it is read. SOAP 1.2
    // (version 2) keeps the text under Reason, SOAP 1.1 in faultstring.
    soap_fault(&m_soap);
    if (m_soap.fault == nullptr) return nullptr;
    if (m_soap.version == 2 && m_soap.fault->SOAP_ENV__Reason != nullptr)
        return m_soap.fault->SOAP_ENV__Reason->SOAP_ENV__Text;
    return m_soap.fault->faultstring;
}

const char* ServiceProxy::FaultDetail() {
    const char** detail = soap_faultdetail(&m_soap);
    return detail ? *detail : nullptr;
}

int ServiceProxy::CloseSocket() {
    return soap_closesock(&m_soap);
}

void ServiceProxy::PrintFault(FILE* stream) {
    if (stream != nullptr) soap_print_fault(&m_soap, stream);
}

bool ServiceProxy::PasswordWouldTravelInClear() const {
    const SOAP_ENV__Header* header = m_soap.header;
    const bool password = header != nullptr &&
                          ((header->qor1__AuthHeader_ && HasPassword(header->qor1__AuthHeader_->Password)) ||
                           (header->qor3__AuthHeader_ && HasPassword(header->qor3__AuthHeader_->Password)));
    return password && endpoint != nullptr && !QorService_UrlMayCarryPassword(endpoint);
}

bool QorService_UrlMayCarryPassword(const char* endpoint) {
    if (endpoint == nullptr) return true;
    // Every URL the runtime may try counts.
    const std::string urls = endpoint;
    size_t at = 0;
    while (at < urls.size()) {
        const size_t end = urls.find(' ', at);
        const std::string url = urls.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Steps over the blank. Two blanks in a row give an empty piece, which is skipped below.
        at = end == std::string::npos ? urls.size() : end + 1;
        if (url.empty() || url.rfind(kHttps, 0) == 0) continue;
        if (url.rfind(kHttp, 0) != 0 || !IsLoopback(HostOf(url, std::strlen(kHttp)))) return false;
    }
    return true;
}

int ServiceProxy::PrepareTls() {
    // Searches the whole text because the endpoint may list several URLs. The endpoint must not be
    // null here; Exchange fills it in first.
    if (m_tlsReady || std::strstr(endpoint, kHttps) == nullptr) return SOAP_OK;
    soap_ssl_init();
    const char* file = std::getenv("SSL_CERT_FILE");
    // A file named by SSL_CERT_FILE replaces both the system file and the system folder; an empty
    // variable counts as unset.
    const bool ownFile = file != nullptr && file[0] != 0;
    if (soap_ssl_client_context(&m_soap, SOAP_SSL_DEFAULT, nullptr, nullptr,
                                ownFile ? file : kSystemCertificateFile,
                                ownFile ? nullptr : kSystemCertificateFolder, nullptr) != SOAP_OK)
        return m_soap.error;
    // Set only on success, so a failed set-up is tried again by the next call, while a good one is
    // kept for the proxy's life.
    m_tlsReady = true;
    return SOAP_OK;
}

// Exchange may run this twice, once to count the bytes for the HTTP length and once to send them,
// so both passes must write the same message.
int ServiceProxy::WriteMessage(const Operation& operation) {
    if (soap_envelope_begin_out(&m_soap) || soap_putheader(&m_soap) || soap_body_begin_out(&m_soap) ||
        operation.put(&m_soap, operation.wrapper) || soap_body_end_out(&m_soap) ||
        soap_envelope_end_out(&m_soap))
        return m_soap.error;
    return SOAP_OK;
}

int ServiceProxy::Call(const Operation& operation) {
    QorSoap_BeginExchange(&m_soap);
    // Exchange returns from many places; wrapping it here clears the deadline after every one of
    // them.
    return QorSoap_EndExchange(&m_soap, Exchange(operation));
}

int ServiceProxy::Exchange(const Operation& operation) {
    struct soap* soap = &m_soap;
    // The default stays in endpoint, so later operations use it as well until Init or the caller
    // changes it.
    if (endpoint == nullptr) endpoint = operation.defaultEndpoint;
    // Document/literal: after soap_begin, which puts the encoding style back.
    soap_begin(soap);
    soap->encodingStyle = nullptr;
    if (PasswordWouldTravelInClear())
        return soap_set_sender_error(soap, "A password goes only over https or to this machine", nullptr,
                                     kSoapPasswordInClear);
    if (PrepareTls() != SOAP_OK) return soap->error;
    soap_serializeheader(soap);
    operation.serialize(soap, operation.wrapper);
    if (soap_begin_count(soap)) return soap->error;
    if ((soap->mode & SOAP_IO_LENGTH) && WriteMessage(operation) != SOAP_OK) return soap->error;
    if (soap_end_count(soap)) return soap->error;
    // soap_closesock returns the error already held by the context, so closing the connection does
    // not hide the failure.
    if (soap_connect(soap, endpoint, operation.action) || WriteMessage(operation) != SOAP_OK ||
        soap_end_send(soap))
        return soap_closesock(soap);
    // An operation without a response object ends once the request is sent; no reply is read.
    if (operation.response == nullptr) return soap_closesock(soap);
    operation.responseDefault(soap, operation.response);
    if (soap_begin_recv(soap) || soap_envelope_begin_in(soap) || soap_recv_header(soap) ||
        soap_body_begin_in(soap))
        return soap_closesock(soap);
    if (!operation.responseGet(soap, operation.response)) {
        // Something else stands first in the body: a fault, or nothing the call can use, never success.
        if (soap->error == SOAP_TAG_MISMATCH || soap->error == SOAP_NO_TAG) {
            // Comes back with the fault's own error number. The response was not filled, so a
            // result of SOAP_OK is turned into SOAP_NO_DATA.
            const int fault = soap_recv_fault(soap, 0);
            return fault != SOAP_OK ? fault : (soap->error = SOAP_NO_DATA);
        }
        return soap_closesock(soap);
    }
    // A failure here is returned although the response may already hold values, so callers must go
    // by the result and not by the response's contents.
    if (soap_body_end_in(soap) || soap_envelope_end_in(soap) || soap_end_recv(soap))
        return soap_closesock(soap);
    return soap_closesock(soap);
}
