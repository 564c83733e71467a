// The SDK library module "Qorsdk": no data of its own; while referenced it keeps the utility module,
// the SDK core and the socket layer initialised, in that order. The SDK start-up takes its reference,
// the shut-down releases it.
#pragma once

#include "dqorutil/CModule.h"

class Qorsdk final : public CModule {
public:
    Qorsdk() = default;
    ~Qorsdk() override;
    static Qorsdk& Instance();
    const char* GetName() const override { return "Qorsdk"; }
    // The SDK library's first use: a reference, and the three modules brought up before it returns.
    static void Reference();

protected:
    void AddDependencies() override;
    // Nothing of its own; the dependencies are up once it has run.
    int Init() override;
    int Uninit(int, int) override { return 1; }
};
