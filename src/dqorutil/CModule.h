// The life cycle every module of the program shares. A module is a static object; other modules take
// references on it, and the first reference declares its dependencies (referencing them in turn). The
// first accessor call initialises it once, under its own lock, and the last reference shuts it down and
// lets its dependencies go, in the order they were declared. Nothing else orders start-up.
//
// Lock order: a module's lock is held while its dependencies' locks are taken (AddRef and Release), so
// locks nest from dependent to dependency, following the dependency graph.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"

class CModule {
public:
    static constexpr int kNoLogCategory = -1;
    static constexpr uint32_t kDependencyGrowBy = 10;
    // Told the name of each module shut down (its Uninit run) while it is set, by its destructor or by
    // its last release: set as main returns, it sees the exit (tests and tools/modules).
    using ExitObserver = void (*)(const char* name);

    CModule() = default;
    // Derived destructors call ShutDownAtExit first: Uninit is theirs and is gone by the time this runs.
    // Dependencies still listed here are not released (at exit their own destructors shut them down).
    virtual ~CModule() = default;
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    void AddRef();
    void Release();

    virtual const char* GetName() const = 0;

    int LogCategory() const { return m_logCategory.load(std::memory_order_acquire); }
    int RefCount() const;
    uint32_t DependencyCount() const;
    bool IsInitialised() const { return m_initialised.load(std::memory_order_acquire); }
    bool IsShutDown() const { return m_shutDown.load(std::memory_order_acquire); }
    // Dependency i of the list, or null past its end.
    CModule* Dependency(uint32_t i) const;
    // Module objects are numbered as they are made, from 1 up, so the order they were built in (and are
    // destroyed against, in reverse) can be read back.
    uint32_t ConstructionNumber() const { return m_constructionNumber; }
    // The number the next module object will get.
    static uint32_t NextConstructionNumber();
    // Null (the default) tells nobody. Set before the exit begins; read while statics are destroyed.
    static void SetExitObserver(ExitObserver observer);

protected:
    // Called under the module lock at each first reference: AddDependency for every module needed.
    virtual void AddDependencies() {}
    // The result is not examined: a module whose Init fails partly counts as initialised and is never
    // initialised again until it has been shut down and referenced anew.
    virtual int Init() = 0;
    // Every caller passes (1, 0).
    virtual int Uninit(int reason, int flags) = 0;

    // The first half of every accessor.
    void EnsureInit();
    void AddDependency(CModule& module);
    void ReleaseDependencies();
    // The first step of a derived module's destructor.
    void ShutDownAtExit();

private:
    // true when it ran Uninit.
    bool ShutDownLocked();
    static uint32_t TakeConstructionNumber();

    const uint32_t m_constructionNumber = TakeConstructionNumber();
    mutable CritSectionLock m_lock;
    // Guarded by m_lock.
    int32_t m_refCount = 0;
    bool m_initialising = false;
    CDynArray<CModule*> m_dependencies{kDependencyGrowBy};
    // Read without the lock by EnsureInit's first test and by callers; written under it.
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_shutDown{false};
    // Written after the lock is left, at the first reference.
    std::atomic<int> m_logCategory{kNoLogCategory};
};

// Keeps other modules alive for the length of one operation; lives on the stack of that operation.
class DepHolder final : public CModule {
public:
    DepHolder();
    ~DepHolder() override;

    // References the module and keeps it until the holder goes out of scope.
    void Hold(CModule& module) { AddDependency(module); }

    const char* GetName() const override { return "DepHolder"; }

protected:
    int Init() override { return 1; }
    int Uninit(int, int) override { return 1; }
};
