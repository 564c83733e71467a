// Power notifications: a thread ("PowerSleepWatch") that listens on the system bus for the login
// manager's PrepareForSleep signal and writes the matching transition into the power queue.
#include <dbus/dbus.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/power/Power.h"

namespace platform::power {

namespace {

constexpr const char* kThreadName = "PowerSleepWatch";
constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepSignal = "PrepareForSleep";
// The bus daemon delivers only what the login manager's name sends: anyone else on the bus may
// broadcast a signal of that name, and it must not close the receiver.
constexpr const char* kSleepMatch =
    "type='signal',sender='org.freedesktop.login1',"
    "path='/org/freedesktop/login1',interface='org.freedesktop.login1.Manager',"
    "member='PrepareForSleep'";
constexpr const char* kSuspendStateName = "suspend";
constexpr const char* kOnStateName = "on";

std::mutex g_addressLock;
std::string g_address; // g_addressLock

std::string BusAddress() {
    {
        std::lock_guard<std::mutex> hold(g_addressLock);
        if (!g_address.empty()) return g_address;
    }
    const char* set = std::getenv(kBusAddressVariable);
    return set != nullptr ? set : "";
}

DBusConnection* ConnectAndWatch(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = nullptr;
    if (address.empty()) {
        connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    } else {
        connection = dbus_connection_open_private(address.c_str(), &error);
        if (connection != nullptr && !dbus_bus_register(connection, &error)) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            connection = nullptr;
        }
    }
    if (connection == nullptr) {
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(connection, false);
    // Synchronous: once the request returns, every later signal reaches the watcher.
    dbus_bus_add_match(connection, kSleepMatch, &error);
    if (dbus_error_is_set(&error)) {
        dbus_error_free(&error);
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    return connection;
}

} // namespace

class PowerNotifications {
public:
    PowerQueue* queue = nullptr;
    uint32_t mask = 0;
    DBusConnection* connection = nullptr;
    int stopFd = -1;
    std::thread thread;

    void Handle(DBusMessage* message) {
        if (!dbus_message_is_signal(message, kLoginInterface, kSleepSignal)) return;
        dbus_bool_t sleeping = false;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID)) return;
        if ((mask & kPowerTransition) == 0) return;
        PowerMessage transition;
        transition.type = kPowerTransition;
        transition.flags = sleeping ? kStateSuspend : kStateOn;
        std::snprintf(transition.stateName, sizeof transition.stateName, "%s",
                      sleeping ? kSuspendStateName : kOnStateName);
        queue->Send(transition);
    }

    void Run() {
        pthread_setname_np(pthread_self(), kThreadName);
        int busFd = -1;
        if (!dbus_connection_get_unix_fd(connection, &busFd)) return;
        for (;;) {
            // Whatever the last read (or the set-up's reply) brought in is handled before waiting again.
            while (DBusMessage* message = dbus_connection_pop_message(connection)) {
                const bool gone = dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected");
                if (!gone) Handle(message);
                dbus_message_unref(message);
                if (gone) return;
            }
            pollfd fds[2] = {{busFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) return;
            if (!dbus_connection_read_write(connection, 0)) return;
            if (!dbus_connection_get_is_connected(connection) &&
                dbus_connection_get_dispatch_status(connection) == DBUS_DISPATCH_COMPLETE)
                return;
        }
    }
};

void SetPowerBusAddress(const char* address) {
    std::lock_guard<std::mutex> hold(g_addressLock);
    g_address = address != nullptr ? address : "";
}

PowerNotifications* RequestPowerNotifications(const char* queueName, uint32_t mask) {
    PowerQueue* queue = PowerQueue::Open(queueName, false);
    if (queue == nullptr) return nullptr;
    PowerNotifications* n = new (std::nothrow) PowerNotifications;
    if (n == nullptr) {
        delete queue;
        return nullptr;
    }
    n->queue = queue;
    n->mask = mask;
    static std::once_flag threads;
    std::call_once(threads, [] { dbus_threads_init_default(); });
    n->connection = ConnectAndWatch(BusAddress());
    if (n->connection == nullptr) return n;
    n->stopFd = eventfd(0, EFD_CLOEXEC);
    if (n->stopFd >= 0) {
        try {
            n->thread = std::thread([n] { n->Run(); });
            return n;
        } catch (...) {
        }
    }
    if (n->stopFd >= 0) close(n->stopFd);
    n->stopFd = -1;
    dbus_connection_close(n->connection);
    dbus_connection_unref(n->connection);
    n->connection = nullptr;
    return n;
}

bool WatchesSleep(const PowerNotifications* notifications) {
    return notifications != nullptr && notifications->connection != nullptr;
}

void StopPowerNotifications(PowerNotifications* n) {
    if (n == nullptr) return;
    if (n->thread.joinable()) {
        const uint64_t one = 1;
        if (write(n->stopFd, &one, sizeof one) < 0) {
        }
        n->thread.join();
    }
    if (n->stopFd >= 0) close(n->stopFd);
    if (n->connection != nullptr) {
        dbus_connection_close(n->connection);
        dbus_connection_unref(n->connection);
    }
    delete n->queue;
    delete n;
}

} // namespace platform::power
