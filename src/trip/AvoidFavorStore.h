// The program's one store of avoided and favoured road links, gathered in named groups. It lives in
// memory only and starts empty each time the Trip module starts; the module makes it, hands it out
// through Trip_GetAvoidFavorStore and destroys it at its stop.
//
// Every operation takes the store's own lock, a re-entrant critical section, so that the route
// search, guidance, traffic and the map may use it from their threads.
#pragma once

#include "dqorutil/CSyncLock.h"

class AvoidFavorStore {
public:
    AvoidFavorStore() : m_lock(CSyncLock::kCriticalSection) {}
    AvoidFavorStore(const AvoidFavorStore&) = delete;
    AvoidFavorStore& operator=(const AvoidFavorStore&) = delete;

    CSyncLock& Lock() { return m_lock; }

private:
    CSyncLock m_lock;
};
