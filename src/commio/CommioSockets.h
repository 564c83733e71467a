// BSD sockets in the shape the program's socket layer offers them: IPv4 only, plain descriptors (-1
// stands for none), every descriptor closed on exec, no call ever raising SIGPIPE. Every failing call
// is written to commio.log (LogWinSockError) with the name of the operation that failed.
//
// Threads: the functions keep no per-socket state; any thread may call them.
#pragma once

#include <cstdint>

constexpr int kNoSocket = -1;
constexpr int32_t kLargestPort = 65535;
// Kinds of SocketCreate.
constexpr int kSocketUdp = 1;
constexpr int kSocketTcp = 2;
// Modes of SocketSelect.
constexpr int kSelectWrite = 1;
constexpr int kSelectRead = 0;
// Levels of CommioLog.
constexpr int kCommioTrace = 0;
constexpr int kCommioError = 1;
// A number of a log line that is left out.
constexpr long kNoLogNumber = 999999;
constexpr int kSendBufferBytes = 131072;
constexpr int kListenBacklog = 5;
// The longest line of commio.log, newline not counted.
constexpr int kLogLineChars = 1023;
// The longest "WinSock Error <operation>" text.
constexpr int kErrorTextChars = 127;
// The longest host name a lookup is asked for.
constexpr int kHostNameChars = 255;

// How a TCP connect waits. The poll fields are the caller's: it polls a pending connect that often,
// that many times.
struct SocketConnectOptions {
    uint8_t asynchronous = 1; // keep and return a socket whose connect is still pending
    uint8_t nonBlocking = 1;  // connect in non-blocking mode
    int32_t writeWaitSeconds = 0;
    int32_t writeWaitMicroseconds = 100000;
    int32_t pollIntervalMs = 150;
    int32_t pollCount = 20;
};

// Always 1 here (Linux sockets need no start-up); sets the module's started flag.
int SocketStartup();
// kSocketUdp or kSocketTcp, with a 131072-byte send buffer; -1 for another kind or a failure.
int SocketCreate(int kind);
// Connects a TCP socket to host (dotted IPv4 text, or a name looked up for its first IPv4 address) and
// port; options null takes the defaults. 1 when connected within the options' write wait, else 0 (an
// unusable host or port logs "SocketConnect (addr)"). A refused connect is not connected.
int SocketConnect(int socket, const char* host, int32_t port, const SocketConnectOptions* options);
// A new TCP socket connected as SocketConnect does. When the connect did not complete, -1 (socket
// closed) unless the options ask for an asynchronous connect: the socket is then returned for the
// caller to poll.
int TCPConnect(const char* host, int32_t port, const SocketConnectOptions* options);
// A datagram socket with address reuse, bound to port on every local address. With a host (a dotted
// IPv4 address) it is connected to the host at the same port, so SocketWrite sends there; with none
// (null or empty) it is only bound. -1 when the host does not parse, the port is out of range or a
// step fails.
int UDPConnect(const char* host, int32_t port);

// Takes an accepted socket (the callee owns it) and the port it came in on.
using AcceptCallback = void (*)(int socket, int32_t port, void* context);
// Starts the detached thread "TCPServerAccept", which listens on address (a dotted IPv4 address; null
// or empty: 127.0.0.1) and port and hands each connection to callback while the accept state is
// running; a stop (SetAcceptState with any other state) ends it within 500 ms, closing the listener,
// and leaves the state 0. kind must be kSocketTcp. 1 when the thread was started, else 0.
int TCPServerAccept(int kind, int32_t port, AcceptCallback callback, void* context,
                    const char* address = nullptr);

// Sends each write at once rather than holding a small one back for the peer's acknowledgement: SDK
// frames are small and a reader waits for every one. Stream sockets only; others are left alone.
void SetNoDelay(int socket);

// 1 when closed; 0 (logged "SocketClose") when the close failed.
int SocketClose(int socket);
// One send of the buffer; the count sent (maybe less than length), or -1 (logged "Write").
int32_t SocketWrite(int socket, const void* buffer, int32_t length);
// Waits up to the time given for the socket to become writable (kSelectWrite) or readable (any other
// mode): 1 ready, 0 time-out, -1 when the wait fails (logged "Select"). A zero time only looks.
int SocketSelect(int socket, int mode, int32_t seconds, int32_t microseconds);

// Writes "WinSock Error <operation>" with the error code of errno and the numbers that are not
// kNoLogNumber. Answers the WinSock code of errno when it has one, else 0; the line shows the WinSock
// code, or errno itself when it has none.
int LogWinSockError(const char* operation, long first = kNoLogNumber, long second = kNoLogNumber,
                    long third = kNoLogNumber);
// The WinSock code of an errno value, 0 for one without.
int WinSockCode(int error);
// One line of commio.log when logging is on and level reaches the threshold: "Error" (level 1) or
// "Warn", the UTC time of day, the text and the numbers that are not kNoLogNumber.
void CommioLog(int level, const char* text, long n1 = kNoLogNumber, long n2 = kNoLogNumber,
               long n3 = kNoLogNumber, long n4 = kNoLogNumber, long n5 = kNoLogNumber);
// Formats such a line into buffer (at least kLogLineChars + 2 bytes); its length with the newline.
int FormatCommioLine(char* buffer, int level, int64_t utcSeconds, const char* text, const long* numbers,
                     int count);

int GetAcceptState();
void SetAcceptState(int state);

// Looks a name up: 1 with the IPv4 address (network order) in *address, else 0.
using HostResolver = int (*)(const char* host, uint32_t* address);
// Replaces the lookup of host names (null restores getaddrinfo); the previous one.
HostResolver SetHostResolver(HostResolver resolver);
