#include "qorwebservices/QorNamespaces.h"

// Row order matters to the runtime: the first row is the envelope (it decides the SOAP version
// written), the second the encoding. The third column lets a reply use the SOAP 1.2 envelope and
// encoding and any dated XML Schema namespace. qor2 names nothing the navigator sends or reads; the
// service declares it, so every envelope does too.
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"qor1", kQor1NamespaceUri, nullptr, nullptr},
    {"qor2", kQor2NamespaceUri, nullptr, nullptr},
    {"qor3", kQor3NamespaceUri, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
