// A context set up as the program's web-service contexts are, on an in-memory wire.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "SoapWire.h"
#include "qorwebservices/QorSoapContext.h"
#include "soapH.h"

namespace qorwebservices_test {

class SoapContextTest : public ::testing::Test {
protected:
    SoapContextTest() {
        soap_init(&m_soap);
        m_setUp = QorSoap_SetUpContext(&m_soap);
        m_wire = std::make_unique<SoapWire>(&m_soap);
    }
    ~SoapContextTest() override {
        m_wire.reset();
        soap_destroy(&m_soap);
        soap_end(&m_soap);
        soap_done(&m_soap);
    }

    // The text between the body's start and end tags of what was sent.
    std::string SentBodyContent() const {
        const std::string body = m_wire->SentBody();
        const std::string open = "<SOAP-ENV:Body>";
        const size_t start = body.find(open);
        const size_t end = body.find("</SOAP-ENV:Body>");
        if (start == std::string::npos || end == std::string::npos) return "<no body>";
        return body.substr(start + open.size(), end - start - open.size());
    }
    // The text between the envelope's start tag and the body's.
    std::string SentHeaderPart() const {
        const std::string body = m_wire->SentBody();
        const size_t envelopeEnd = body.find('>', body.find("<SOAP-ENV:Envelope"));
        const size_t start = body.find("<SOAP-ENV:Body>");
        if (envelopeEnd == std::string::npos || start == std::string::npos) return "<no envelope>";
        return body.substr(envelopeEnd + 1, start - envelopeEnd - 1);
    }
    // The Content-Length the counting pass announced.
    long AnnouncedLength() const {
        const std::string header = m_wire->SentHeader();
        const size_t at = header.find("Content-Length: ");
        return at == std::string::npos ? -1 : std::stol(header.substr(at + 16));
    }

    struct soap m_soap;
    int m_setUp = -1;
    std::unique_ptr<SoapWire> m_wire;
};

} // namespace qorwebservices_test
