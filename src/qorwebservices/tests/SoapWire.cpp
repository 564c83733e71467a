/*
 * Turns the runtime's network calls into string operations: Send appends to m_sent, and Receive
 * plays m_reply back from the cursor m_read. The hooks are static and find their wire through the
 * context's user pointer, so a context can serve one wire at a time. A reply is set before the
 * call that reads it, and is played once. Open clears the record, so after a call the Sent
 * functions show the latest connection only.
 */
#include "SoapWire.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qorwebservices_test {

namespace {

// The length is that of the body alone; these header bytes are not counted in it.
std::string HttpOk(size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

} // namespace

// The socket the runtime is handed is /dev/null: every read and write goes to the hooks, and should the
// runtime ever touch the descriptor itself, nothing happens.
SoapWire::SoapWire(struct soap* soap)
    : m_soap(soap), m_previousUser(soap->user), m_descriptor(open("/dev/null", O_RDWR | O_CLOEXEC)) {
    soap->user = this;
    soap->fopen = Open;
    soap->fclose = Close;
    soap->fsend = Send;
    soap->frecv = Receive;
}

// Writes into the context, so the wire must go first: SoapContextTest resets it before soap_done,
// and StoreProxyTest declares it after the proxy.
SoapWire::~SoapWire() {
    m_soap->user = m_previousUser;
    // The context outlives the wire and must not keep the number of a closed descriptor.
    m_soap->socket = SOAP_INVALID_SOCKET;
    if (m_descriptor >= 0) close(m_descriptor);
}

SoapWire* SoapWire::Of(struct soap* soap) {
    return static_cast<SoapWire*>(soap->user);
}

void SoapWire::ReplyXml(const std::string& xml) {
    ReplyRaw(HttpOk(xml.size()) + xml);
}

void SoapWire::ReplyRaw(const std::string& bytes) {
    m_reply = bytes;
    m_filler.clear();
    // With no generated size, Receive takes its total from m_reply alone.
    m_generatedSize = 0;
    m_read = 0;
}

void SoapWire::ReplyGenerated(const std::string& prefix, const std::string& filler, size_t size) {
    m_reply = HttpOk(size) + prefix;
    m_filler = filler;
    // Here the header does count, because m_read runs over header and body together. With size
    // 1000 and a prefix of 200 bytes, 800 bytes of filler follow; filler must not be empty then,
    // as Receive divides by its length.
    m_generatedSize = HttpOk(size).size() + size;
    m_read = 0;
}

std::string SoapWire::SentHeader() const {
    const size_t end = m_sent.find("\r\n\r\n");
    // Two of the four bytes are kept, so the last header line still ends in its line break.
    return end == std::string::npos ? m_sent : m_sent.substr(0, end + 2);
}

std::string SoapWire::SentBody() const {
    const size_t end = m_sent.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : m_sent.substr(end + 4);
}

// Body and header go in as markup, unescaped, and may use the prefixes s, xsi, xsd, q and st. Any
// version but 2 gives SOAP 1.1.
std::string SoapWire::Envelope(const std::string& body, int version, const std::string& header) {
    const char* env = version == 2 ? "http://www.w3.org/2003/05/soap-envelope"
                                   : "http://schemas.xmlsoap.org/soap/envelope/";
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                   "<s:Envelope xmlns:s=\"") +
                       env +
                       "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                       " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                       " xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\""
                       " xmlns:st=\"http://services.trovela.invalid/\">";
    if (!header.empty()) text += "<s:Header>" + header + "</s:Header>";
    return text + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

SOAP_SOCKET SoapWire::Open(struct soap* soap, const char*, const char* host, int) {
    SoapWire* wire = Of(soap);
    ++wire->m_connects;
    wire->m_host = host ? host : "";
    // The reply is left alone here, since tests set it before the call connects.
    wire->m_sent.clear();
    return soap->socket = wire->m_descriptor;
}

// The descriptor stays open, so that the next Open can hand it out again.
int SoapWire::Close(struct soap* soap) {
    soap->socket = SOAP_INVALID_SOCKET;
    return SOAP_OK;
}

int SoapWire::Send(struct soap* soap, const char* bytes, size_t length) {
    Of(soap)->m_sent.append(bytes, length);
    return SOAP_OK;
}

size_t SoapWire::Receive(struct soap* soap, char* bytes, size_t length) {
    SoapWire* wire = Of(soap);
    const size_t total = std::max(wire->m_generatedSize, wire->m_reply.size());
    // Zero bytes tell the runtime that the input has ended.
    if (wire->m_read >= total) return 0;
    size_t n = std::min(length, total - wire->m_read);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = wire->m_read + i;
        // With a reply of 100 bytes and a filler of 40, position 150 takes filler byte (150 - 100)
        // % 40 = 10.
        bytes[i] = at < wire->m_reply.size()
                       ? wire->m_reply[at]
                       : wire->m_filler[(at - wire->m_reply.size()) % wire->m_filler.size()];
    }
    wire->m_read += n;
    return n;
}

} // namespace qorwebservices_test
