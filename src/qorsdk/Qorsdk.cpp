#include "qorsdk/Qorsdk.h"

#include "commio/Commio.h"
#include "dqorutil/DQorUtil.h"
#include "msg/SdkCore.h"

Qorsdk::~Qorsdk() {
    ShutDownAtExit();
}

Qorsdk& Qorsdk::Instance() {
    // The modules it depends on are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    SdkCore::Instance();
    Commio::Instance();
    static Qorsdk module;
    return module;
}

void Qorsdk::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(SdkCore::Instance());
    AddDependency(Commio::Instance());
}

int Qorsdk::Init() {
    // Their accessors start them.
    (void)GetLogMgr();
    (void)SdkCore::GetMessenger();
    (void)Commio::Instance().GetStarted();
    return 1;
}

void Qorsdk::Reference() {
    Qorsdk& module = Instance();
    module.AddRef();
    module.EnsureInit();
}
