// TCP over the system's socket calls: IPv4 stream sockets, name lookup with
// getaddrinfo, a readiness wait with poll, and sends that never raise
// SIGPIPE. Every call returns -1 (or false) with the failure's number kept
// for lastError(), so the caller can report it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace plat::net {

// An IPv4 address and port, both in host order.
struct Endpoint {
  uint8_t addr[4] = {};
  uint16_t port = 0;
};

enum class Lookup { ok, noHost, failed };

// The first IPv4 address of a host name or dotted address.
Lookup resolve(const char* host, uint8_t addr[4]);

int socketTcp();
int connectTo(int fd, const Endpoint& to);
// Binds with address reuse, so a server can restart at once on its port.
int bindTo(int fd, const Endpoint& at);
int listenOn(int fd, int backlog);
// The new socket, or -1; peer receives the client's address.
int acceptFrom(int fd, Endpoint& peer);
// The address a socket is bound to (the port a bind to port 0 chose).
int localEndpoint(int fd, Endpoint& out);
int peerEndpoint(int fd, Endpoint& out);
// Bytes sent (possibly fewer than len), or -1. Retries on interruption.
long sendSome(int fd, const void* buf, size_t len);
// Bytes received, 0 when the peer has closed, or -1.
long recvSome(int fd, void* buf, size_t len);
void shutdownBoth(int fd);
void closeSocket(int fd);

// Waits without limit until one of the sockets can be read (data, a closed
// peer or an error, or a pending connection on a listening socket); ready[i]
// tells which. -1 when the wait failed.
int waitReadable(std::span<const int32_t> fds, std::span<bool> ready);

// The number and text of the last failure of these calls.
int lastError();
std::string errorText(int error);

}  // namespace plat::net
