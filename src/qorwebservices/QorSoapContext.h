// How every web-service context of the program is set up, client or service. Replies and requests are
// outside input: the runtime's own limits bound how deep, how many, how long and how large what it
// reads may be, so a hostile or broken peer costs an error number and bounded memory, never the
// program. A document type declaration is refused outright (the services never send one, and its
// entities are the classic way to blow up a parser). Contexts are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stdsoap2.h"

// Deepest element nesting a message may have; the deepest reply of the live service (a weather
// forecast's conditions) is some ten levels down.
constexpr unsigned kSoapMaxNestingLevels = 64;
// Most items of one repeated element (flows of a box, result rows).
constexpr size_t kSoapMaxOccurs = 100000;
// Longest text or base64 block, in bytes (a flow image is the largest).
constexpr long kSoapMaxTextBytes = 8L * 1024 * 1024;
// Largest message that is read, in bytes, HTTP body included.
constexpr uint64_t kSoapMaxMessageBytes = 16ULL * 1024 * 1024;
// The error number of a message that holds a document type declaration.
constexpr int kSoapDtdRefused = SOAP_SYNTAX_ERROR;

// Installs the namespace table, UTF-8 text mode, the limits above and the DTD guard; strict mode and
// keep-alive stay off. SOAP_OK, or SOAP_EOM when the guard could not be registered.
int QorSoap_SetUpContext(struct soap* soap);
// The limits alone (also after a caller changed them).
void QorSoap_ApplyLimits(struct soap* soap);
