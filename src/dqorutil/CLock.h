// The interface every lock object of the library offers. The order of the operations is the order of
// the slots that wrappers forward to: destructor, Lock, TryLock, Unlock.
#pragma once

class CLock {
public:
    virtual ~CLock() = default;
    virtual void Lock() = 0;
    virtual bool TryLock() = 0;
    virtual void Unlock() = 0;
};
