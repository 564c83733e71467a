// Certificates a test makes for itself with OpenSSL: a certificate authority of its own and server
// certificates it signs (for an IP address or a DNS name), or a self-signed one, written as PEM files
// into a folder. The keys are fresh P-256 keys, never stored anywhere else; the certificates are valid
// from a day before now for a week. For tests of TLS clients and servers on 127.0.0.1 only.
#pragma once

#include <string>

namespace testsupport {

struct TestCertificateFiles {
    std::string caCertificate;           // PEM: the authority's certificate (what a client trusts)
    std::string serverKeyAndCertificate; // PEM: the server's key followed by its certificate
};

// The authority and one server certificate for subjectAltName (e.g. "IP:127.0.0.1" or
// "DNS:other.invalid"); selfSigned signs the server certificate with its own key instead. Files go into
// folder as <name>-ca.pem and <name>-server.pem. False when OpenSSL refused a step.
bool MakeTestCertificates(const std::string& folder, const std::string& name,
                          const std::string& subjectAltName, bool selfSigned, TestCertificateFiles* out);

} // namespace testsupport
