#include "qorwebservices/QorSoapContext.h"

#include <cstring>
#include <new>

#include "qorwebservices/QorNamespaces.h"

namespace {

constexpr char kDtdGuardId[] = "qor-dtd-guard";

// Where the scan stands across the received blocks: "<!" may be split between two of them.
enum class Scan { Text, Open, Bang };

struct DtdGuard {
    Scan scan = Scan::Text;
    int (*chained)(struct soap*, const char*, size_t) = nullptr;
    int (*chainedInit)(struct soap*) = nullptr;
};

DtdGuard* GuardOf(struct soap* soap) {
    return static_cast<DtdGuard*>(soap_lookup_plugin(soap, kDtdGuardId));
}

// "<!" opens a comment ("<!-"), a CDATA section ("<![") or a declaration ("<!" and a letter); only
// the last is refused. Bytes of an HTTP header pass here too, where "<!" followed by a letter does
// not occur either.
int ScanReceived(struct soap* soap, const char* bytes, size_t length) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr) return SOAP_OK;
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        switch (guard->scan) {
        case Scan::Text:
            if (c == '<') guard->scan = Scan::Open;
            break;
        case Scan::Open:
            guard->scan = c == '!' ? Scan::Bang : (c == '<' ? Scan::Open : Scan::Text);
            break;
        case Scan::Bang:
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return soap->error = kSoapDtdRefused;
            guard->scan = c == '<' ? Scan::Open : Scan::Text;
            break;
        }
    }
    return guard->chained ? guard->chained(soap, bytes, length) : SOAP_OK;
}

// Each message starts the scan afresh.
int StartScan(struct soap* soap) {
    DtdGuard* guard = GuardOf(soap);
    if (guard == nullptr) return SOAP_OK;
    guard->scan = Scan::Text;
    return guard->chainedInit ? guard->chainedInit(soap) : SOAP_OK;
}

void DeleteGuard(struct soap*, struct soap_plugin* plugin) {
    delete static_cast<DtdGuard*>(plugin->data);
}

int CopyGuard(struct soap*, struct soap_plugin* to, struct soap_plugin* from) {
    to->data = new (std::nothrow) DtdGuard(*static_cast<DtdGuard*>(from->data));
    return to->data ? SOAP_OK : SOAP_EOM;
}

int RegisterGuard(struct soap* soap, struct soap_plugin* plugin, void*) {
    DtdGuard* guard = new (std::nothrow) DtdGuard;
    if (guard == nullptr) return SOAP_EOM;
    plugin->id = kDtdGuardId;
    plugin->data = guard;
    plugin->fcopy = CopyGuard;
    plugin->fdelete = DeleteGuard;
    guard->chained = soap->fpreparerecv;
    guard->chainedInit = soap->fprepareinitrecv;
    soap->fpreparerecv = ScanReceived;
    soap->fprepareinitrecv = StartScan;
    return SOAP_OK;
}

} // namespace

void QorSoap_ApplyLimits(struct soap* soap) {
    soap->maxlevel = kSoapMaxNestingLevels;
    soap->maxoccurs = kSoapMaxOccurs;
    soap->maxlength = kSoapMaxTextBytes;
    soap->recv_maxlength = kSoapMaxMessageBytes;
}

int QorSoap_SetUpContext(struct soap* soap) {
    soap_set_namespaces(soap, namespaces);
    soap_set_imode(soap, SOAP_C_UTFSTRING);
    soap_set_omode(soap, SOAP_C_UTFSTRING);
    soap_clr_imode(soap, SOAP_XML_STRICT | SOAP_IO_KEEPALIVE);
    soap_clr_omode(soap, SOAP_IO_KEEPALIVE);
    QorSoap_ApplyLimits(soap);
    if (GuardOf(soap) != nullptr) return SOAP_OK;
    return soap_register_plugin_arg(soap, RegisterGuard, nullptr);
}
