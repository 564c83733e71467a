#include "compress/Compress.h"

#include <new>

#include "compress/Deflater.h"
#include "compress/Inflater.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"

Compress::~Compress() {
    ShutDownAtExit();
}

Compress& Compress::Instance() {
    // Made after the utility module, so destroyed before it.
    DQorUtil::Instance();
    static Compress module;
    return module;
}

void Compress::AddDependencies() {
    AddDependency(DQorUtil::Instance());
}

Deflater* Compress::GetDeflater() {
    EnsureInit();
    return m_deflater.load(std::memory_order_acquire);
}

InflaterHolder* Compress::GetInflater() {
    EnsureInit();
    return m_inflater.load(std::memory_order_acquire);
}

// Runs under the module lock. Either object may fail to come into being; its member then stays null
// and every user finds it absent.
int Compress::Init() {
    void* block = CHeap::AllocOrFallback(sizeof(Deflater), "Deflater", false, false);
    if (block != nullptr) m_deflater.store(new (block) Deflater(), std::memory_order_release);

    void* holderBlock = CHeap::AllocOrFallback(sizeof(InflaterHolder), "Inflater", false, false);
    if (holderBlock != nullptr) {
        auto* holder = new (holderBlock) InflaterHolder();
        holder->inflater = Inflater::Create();
        m_inflater.store(holder, std::memory_order_release);
    }
    return 1;
}

int Compress::Uninit(int, int) {
    if (Deflater* deflater = m_deflater.exchange(nullptr, std::memory_order_acq_rel)) HeapDelete(deflater);
    if (InflaterHolder* holder = m_inflater.exchange(nullptr, std::memory_order_acq_rel)) {
        Inflater::Destroy(holder->inflater);
        HeapDelete(holder);
    }
    return 1;
}
