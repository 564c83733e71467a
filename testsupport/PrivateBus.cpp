/*
 * Runs a private dbus-daemon and plays both a login manager that announces sleep and an unrelated
 * sender of the same signal. Start must succeed first: it leaves the daemon running, its address
 * for clients, and a connection owning the login name. One signal then goes out over that
 * connection, the other through a separate dbus-send process given the same address.
 */
#include "testsupport/PrivateBus.h"

#include <dbus/dbus.h>

namespace testsupport {

namespace {

constexpr uint32_t kStartMs = 20000;
constexpr uint32_t kSendMs = 20000;
constexpr const char* kLoginName = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepSignal = "PrepareForSleep";

} // namespace

PrivateBus::~PrivateBus() {
    if (m_owner != nullptr) {
        // libdbus requires a private connection to be closed before its last reference is dropped.
        dbus_connection_close(m_owner);
        dbus_connection_unref(m_owner);
    }
    if (m_daemon.Running()) m_daemon.Stop(15, kStartMs);
}

bool PrivateBus::Start(std::string* why) {
    if (!m_daemon.Start("dbus-daemon",
                        {"--session", "--nofork", "--print-address=1", "--address=unix:tmpdir=/tmp"})) {
        *why = "dbus-daemon did not start: " + m_daemon.Output();
        return false;
    }
    // The newline shows that the whole address line has arrived, so the cut below cannot take half
    // an address.
    if (!m_daemon.WaitForOutput("\n", kStartMs)) {
        *why = "dbus-daemon gave no address: " + m_daemon.Output();
        return false;
    }
    const std::string& out = m_daemon.Output();
    m_address = out.substr(0, out.find('\n'));
    DBusError error;
    dbus_error_init(&error);
    m_owner = dbus_connection_open_private(m_address.c_str(), &error);
    // Without queueing, a name already owned fails at once; that reply sets no error, hence the
    // "?" fallback.
    if (m_owner == nullptr || !dbus_bus_register(m_owner, &error) ||
        dbus_bus_request_name(m_owner, kLoginName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        *why = std::string("the bus at ") + m_address + " refused: " + (error.message ? error.message : "?");
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(m_owner, false);
    return true;
}

bool PrivateBus::SendSleep(bool sleeping) {
    if (m_owner == nullptr) return false;
    DBusMessage* signal = dbus_message_new_signal(kLoginPath, kLoginInterface, kSleepSignal);
    if (signal == nullptr) return false;
    // libdbus reads a boolean argument through a dbus_bool_t pointer, which is wider than bool.
    dbus_bool_t value = sleeping;
    bool ok = dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID) &&
              dbus_connection_send(m_owner, signal, nullptr);
    dbus_message_unref(signal);
    // No main loop runs here, so the flush is what pushes the queued signal out.
    dbus_connection_flush(m_owner);
    return ok;
}

bool PrivateBus::SendSleepFromStranger(bool sleeping, std::string* why) {
    ChildProcess send;
    // Path, interface and member match SendSleep's, so a receiver can tell the two apart only by
    // the sender.
    if (!send.Start("dbus-send", {"--bus=" + m_address, "--type=signal", kLoginPath,
                                  std::string(kLoginInterface) + "." + kSleepSignal,
                                  std::string("boolean:") + (sleeping ? "true" : "false")})) {
        *why = "dbus-send did not start: " + send.Output();
        return false;
    }
    const int status = send.WaitForExit(kSendMs);
    if (status != 0) *why = "dbus-send: " + send.Output();
    return status == 0;
}

} // namespace testsupport
