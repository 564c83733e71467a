// An in-memory wire for a SOAP context: the context's open, send, receive and close hooks are turned
// to a byte string it records and a reply it plays back, so a test sees exactly what the runtime would
// write to and read from a socket, with no socket at all.
#pragma once

#include <cstddef>
#include <string>

#include "stdsoap2.h"

namespace qorwebservices_test {

class SoapWire {
public:
    explicit SoapWire(struct soap* soap);
    ~SoapWire();
    SoapWire(const SoapWire&) = delete;
    SoapWire& operator=(const SoapWire&) = delete;

    // The reply: an HTTP 200 answer around the XML, or the bytes exactly as given.
    void ReplyXml(const std::string& xml);
    void ReplyRaw(const std::string& bytes);
    // A reply of size bytes: the HTTP header and prefix, then filler repeated up to size bytes,
    // produced as read so that no test holds a huge buffer.
    void ReplyGenerated(const std::string& prefix, const std::string& filler, size_t size);

    // Everything written, the HTTP header, and what follows it.
    const std::string& Sent() const { return m_sent; }
    std::string SentHeader() const;
    std::string SentBody() const;
    int Connects() const { return m_connects; }
    // The endpoint host and path the runtime connected to, last time.
    const std::string& Host() const { return m_host; }

    // An envelope around body text, with the service's namespaces declared (SOAP 1.1 or 1.2).
    static std::string Envelope(const std::string& body, int version = 1, const std::string& header = "");

private:
    static SOAP_SOCKET Open(struct soap* soap, const char* endpoint, const char* host, int port);
    static int Close(struct soap* soap);
    static int Send(struct soap* soap, const char* bytes, size_t length);
    static size_t Receive(struct soap* soap, char* bytes, size_t length);
    static SoapWire* Of(struct soap* soap);

    struct soap* m_soap;
    void* m_previousUser;
    int m_descriptor;
    std::string m_sent;
    std::string m_reply;
    std::string m_filler;
    size_t m_generatedSize = 0;
    size_t m_read = 0;
    int m_connects = 0;
    std::string m_host;
};

} // namespace qorwebservices_test
