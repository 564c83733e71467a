// The base of the web-service proxies: one runtime context (set up as every web-service context is,
// QorSoapContext.h) and the URL the next call posts to, with the base operations and the call sequence
// every operation of a proxy follows.
//
// Records the runtime reads from replies (results, faults, the reply's header) live in the context's
// memory: they stay readable across later calls until Destroy or the destructor. The endpoint text
// belongs to the caller, except the compiled default, which is stored when the endpoint is null.
//
// https endpoints: the server's certificate chain and host name are checked against the system's
// authorities (SSL_CERT_FILE, when set, names the bundle). A call whose header carries a password goes
// only over https or to a loopback host; to a plain http endpoint elsewhere it fails before
// connecting (kSoapPasswordInClear). Nothing here logs a header.
//
// Every call is one exchange within the context's deadline (QorSoap_SetExchangeSeconds, 180 s unless
// set): past it the call fails with kSoapDeadlinePassed.
//
// A proxy serves one thread at a time; it holds no lock.
#pragma once

#include <cstdio>

#include "soapH.h"

// The error number of a call refused because its password would travel in clear.
constexpr int kSoapPasswordInClear = SOAP_SSL_ERROR;
// The certificate bundle of the system, when SSL_CERT_FILE does not name another.
constexpr char kSystemCertificateFile[] = "/etc/ssl/certs/ca-certificates.crt";
constexpr char kSystemCertificateFolder[] = "/etc/ssl/certs";

class ServiceProxy {
public:
    ServiceProxy();
    virtual ~ServiceProxy();
    ServiceProxy(const ServiceProxy&) = delete;
    ServiceProxy& operator=(const ServiceProxy&) = delete;

    // Installs the namespace table and the modes (the input mode, the output and current modes);
    // the endpoint becomes null.
    virtual void Init(soap_mode inputMode, soap_mode outputMode);
    // Frees every record and text read into the context; its header and fault become null.
    virtual void Destroy();
    // Forgets the header record (which stays in the context's memory).
    virtual void NoHeader();
    virtual SOAP_ENV__Header* GetHeader();
    // Creates the header record on first use, then points it at both authentication records (either
    // may be null; the caller keeps them until the call has returned).
    virtual void SetHeader(qor1__AuthHeader* store, qor3__AuthHeader* live);
    virtual SOAP_ENV__Fault* Fault();
    // The fault's text: the SOAP 1.2 reason text after a 1.2 reply, else faultstring.
    virtual const char* FaultString();
    virtual const char* FaultDetail();
    virtual int CloseSocket();
    virtual void PrintFault(FILE* stream);

    struct soap* Soap() {
        return &m_soap;
    }
    // The URL of the next call (several separated by blanks are tried in turn); null: the default.
    const char* endpoint = nullptr;

protected:
    // What an operation supplies to the call sequence: its wrapper's mark and put, and the response's
    // defaults and get under the response element's name (null response: the reply is not read).
    struct Operation {
        const char* action;
        const char* defaultEndpoint;
        void (*serialize)(struct soap*, const void* wrapper);
        int (*put)(struct soap*, const void* wrapper);
        const void* wrapper;
        void* response;
        void (*responseDefault)(struct soap*, void* response);
        bool (*responseGet)(struct soap*, void* response);
    };
    // The exchange within the context's deadline (QorSoapContext.h).
    int Call(const Operation& operation);

private:
    int Exchange(const Operation& operation);
    int WriteMessage(const Operation& operation);
    bool PasswordWouldTravelInClear() const;
    int PrepareTls();

    struct soap m_soap;
    bool m_tlsReady = false;
};
