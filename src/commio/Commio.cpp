#include "commio/Commio.h"

#include "dqorutil/DQorUtil.h"

Commio::~Commio() {
    ShutDownAtExit();
}

Commio& Commio::Instance() {
    // Made after the utility module, so destroyed before it.
    DQorUtil::Instance();
    static Commio module;
    return module;
}

void Commio::AddDependencies() {
    AddDependency(DQorUtil::Instance());
}
