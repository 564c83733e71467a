// The compression module: the program's one compressor and one decompressor. Every compression runs
// under the compression lock and every decompression under the decompression lock, so one of each can
// run at a time, side by side.
//
// Lock order: the compression lock and the decompression lock are each taken before the module lock
// (which GetDeflater and GetInflater take when they run Init); nothing takes them the other way round.
// Both are re-entrant for the holding thread.
#pragma once

#include <atomic>

#include "dqorutil/CModule.h"
#include "dqorutil/CritSectionLock.h"

class Deflater;
class Inflater;

// The one-word holder that owns the decompressor.
struct InflaterHolder {
    Inflater* inflater = nullptr;
};

class Compress final : public CModule {
public:
    Compress() = default;
    ~Compress() override;

    // The program's one compression module.
    static Compress& Instance();

    const char* GetName() const override { return "Compress"; }

    // Null when the module is shut down or the object could not be created.
    Deflater* GetDeflater();
    InflaterHolder* GetInflater();

    CLock& CompressionLock() { return m_compressionLock; }
    // Every decompressing caller holds this for the whole call: GetInflater, DecompressBuffer, unlock.
    CLock& DecompressionLock() { return m_decompressionLock; }

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    std::atomic<Deflater*> m_deflater{nullptr};
    std::atomic<InflaterHolder*> m_inflater{nullptr};
    CritSectionLock m_compressionLock;
    CritSectionLock m_decompressionLock;
};
