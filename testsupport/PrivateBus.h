// A message bus of the test's own (dbus-daemon with the session configuration, its address on a path
// of its own under /tmp), and the login manager's side of the sleep signal: a connection that owns the
// login manager's name and sends PrepareForSleep, beside dbus-send for a signal of the same name from
// anyone else. Not thread-safe: one test thread owns the bus.
#pragma once

#include <string>

#include "testsupport/ChildProcess.h"

struct DBusConnection;

namespace testsupport {

class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // false (why says why) when dbus-daemon is missing or does not start, or the name is not had.
    bool Start(std::string* why);
    const std::string& Address() const { return m_address; }
    // The sleep signal from the owner of the login manager's name; false when it could not be sent.
    bool SendSleep(bool sleeping);
    // The same signal sent by dbus-send, which owns no such name; false when dbus-send failed.
    bool SendSleepFromStranger(bool sleeping, std::string* why);

private:
    ChildProcess m_daemon;
    std::string m_address;
    DBusConnection* m_owner = nullptr;
};

} // namespace testsupport
