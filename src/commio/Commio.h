// The module "Commio": the socket layer of the SDK messaging subsystem. So far it holds what the GPS
// input needs of it, the datagram socket of the NMEA echo; the framed connections of the SDK come with
// that subsystem. The module object exists for its log category, under which socket errors are
// written ("Commio.log").
//
// Threads: the socket functions keep no state of their own and may be called from any thread.
#pragma once

#include "dqorutil/CModule.h"

class Commio final : public CModule {
public:
    Commio() = default;
    ~Commio() override;

    // The program's one socket-layer module.
    static Commio& Instance();

    const char* GetName() const override { return "Commio"; }

protected:
    void AddDependencies() override;
    int Init() override { return 1; }
    int Uninit(int, int) override { return 1; }
};
