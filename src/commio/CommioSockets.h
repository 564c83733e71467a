// BSD sockets in the shape the program's socket layer offers them. Sockets are plain descriptors; -1
// stands for none. Every failure is written to the log (LogWinSockError) with the name of the
// operation that failed and the system's error number, and answered with -1.
#pragma once

#include <cstdint>

constexpr int kNoSocket = -1;
constexpr int32_t kLargestPort = 65535;

// Not 0 when sockets can be used. Linux needs no start-up, so this is always 1.
int SocketStartup();

// A datagram socket with address reuse, bound to port on every local address and connected to the
// peer at address (a dotted IPv4 address) and the same port, so that SocketWrite sends each buffer to
// that peer as one datagram. -1 when the address does not parse ("UDP Connect (address)"), the bind
// fails ("UDP Connect (bind)") or any other step fails ("UDP Connect (reuseaddr)", "UDP Connect").
int UDPConnect(const char* address, int32_t port);

// Sends length bytes; the bytes sent, or -1 ("Write").
int32_t SocketWrite(int socket, const void* buffer, int32_t length, int flags);

// 0 when closed, -1 when the close failed (the caller logs "SocketClose").
int SocketClose(int socket, int flags);

// Writes "WinSock Error <operation>" with the socket and the error code to the socket layer's log.
void LogWinSockError(const char* operation, int socket, int code, int detail);
