// How every web-service context of the program is set up, client or service. Replies and requests are
// outside input: the runtime's own limits bound how deep, how many, how long and how large what it
// reads may be, so a hostile or broken peer costs an error number and bounded memory, never the
// program. A document type declaration is refused outright (the services never send one, and its
// entities are the classic way to blow up a parser), and so is a start tag with more attributes than
// any message has (the runtime's attribute list is searched once per attribute: 100 000 of them on one
// element held a call for a minute and a half). A client's exchange (connect, request and reply) has a
// deadline: a peer that stalls or trickles costs that long at most, whatever the socket time-outs.
// Contexts are used by one thread at a time.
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
// Most attributes of one start tag (namespace declarations included); the service's widest element
// has a dozen.
constexpr unsigned kSoapMaxAttributes = 256;
constexpr int kSoapAttributesRefused = SOAP_SYNTAX_ERROR;
// The deadline of one exchange unless the caller sets another, in seconds.
constexpr int kSoapDefaultExchangeSeconds = 180;
// The error number of an exchange its deadline ended.
constexpr int kSoapDeadlinePassed = SOAP_USER_ERROR;

// Installs the namespace table, UTF-8 text mode, the limits above and the DTD guard; strict mode and
// keep-alive stay off. SOAP_OK, or SOAP_EOM when the guard could not be registered.
int QorSoap_SetUpContext(struct soap* soap);
// The limits alone (also after a caller changed them).
void QorSoap_ApplyLimits(struct soap* soap);
// The deadline of each later exchange on the context, in seconds; 0 or less: none.
void QorSoap_SetExchangeSeconds(struct soap* soap, int seconds);
// Around one exchange (the proxies' call sequence): the deadline starts; at the end it is cleared, and
// a failed exchange that ran past it fails with kSoapDeadlinePassed. The end returns the result.
void QorSoap_BeginExchange(struct soap* soap);
int QorSoap_EndExchange(struct soap* soap, int result);
