// The namespaces of the two web services and the live service's compiled default endpoint. One
// namespace table (QorNamespaces.cpp) serves every context, client or service: the runtime declares
// its rows on each envelope in table order and matches a reply's namespaces against them by URI, so
// the qor URIs must equal the deployed services' exactly. Their host part is the project's
// placeholder under ".invalid", which no resolver answers: a caller that forgets its endpoint reaches
// nothing. TrovelaWebService.gsoap repeats the same URIs for the code generator.
#pragma once

#include "stdsoap2.h"

inline constexpr char kQor1NamespaceUri[] = "http://services.trovela.invalid/";
inline constexpr char kQor2NamespaceUri[] = "https://trovela.invalid/WebService/definitions.xsd";
inline constexpr char kQor3NamespaceUri[] = "http://services.trovela.invalid/TrovelaWebService/";
inline constexpr char kTrovelaWebServiceDefaultEndpoint[] =
    "http://services.trovela.invalid/TrovelaWebService.asmx";
inline constexpr char kStoreServiceDefaultEndpoint[] = "http://services.trovela.invalid/service.asmx";

// The table itself, under the name the runtime's library looks it up by.
extern SOAP_NMAC struct Namespace namespaces[];
