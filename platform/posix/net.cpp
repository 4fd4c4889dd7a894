// TCP over BSD sockets.
#include "platform/posix/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace plat::net {
namespace {

thread_local int tError = 0;

// Call it straight after the failing call, before anything else can change errno.
int fail() {
  tError = errno;
  return -1;
}

sockaddr_in toSockaddr(const Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(e.port);
  // The four address bytes are in network order already and are copied as they stand; only the
  // port is swapped, so 80 is stored as the bytes 00 50.
  std::memcpy(&sa.sin_addr, e.addr, 4);
  return sa;
}

Endpoint fromSockaddr(const sockaddr_in& sa) {
  Endpoint e;
  std::memcpy(e.addr, &sa.sin_addr, 4);
  e.port = ntohs(sa.sin_port);
  return e;
}

}  // namespace

Lookup resolve(const char* host, uint8_t addr[4]) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(host, nullptr, &hints, &res);
  if (rc != 0 || !res) {
    tError = rc;
    if (res) freeaddrinfo(res);
    return rc == EAI_NONAME || rc == EAI_NODATA ? Lookup::noHost : Lookup::failed;
  }
  // The AF_INET hint makes this cast valid. Only the first address is used, and it is copied out
  // before the list is freed.
  const auto* sa = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  std::memcpy(addr, &sa->sin_addr, 4);
  freeaddrinfo(res);
  return Lookup::ok;
}

int socketTcp() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? fail() : fd;
}

int connectTo(int fd, const Endpoint& to) {
  const sockaddr_in sa = toSockaddr(to);
  while (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    // An interrupted connect goes on in the background; EISCONN then says
    // it completed.
    if (errno == EINTR) continue;
    if (errno == EISCONN) return 0;
    return fail();
  }
  return 0;
}

int bindTo(int fd, const Endpoint& at) {
  const int one = 1;
  // Lets a restarted server take its port again while old connections sit in TIME_WAIT. The result
  // is ignored: bind is tried either way and reports its own failure.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in sa = toSockaddr(at);
  return bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : fail();
}

int listenOn(int fd, int backlog) { return listen(fd, backlog) == 0 ? 0 : fail(); }

int acceptFrom(int fd, Endpoint& peer) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int s;
  // The close-on-exec flag is set with the accept itself, so a program started by another thread
  // cannot inherit the socket in between.
  do s = accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  while (s < 0 && errno == EINTR);
  if (s < 0) return fail();
  peer = fromSockaddr(sa);
  return s;
}

namespace {
// getsockname and getpeername have the same signature, so the query argument chooses the end; out
// is written only on success.
int endpointOf(int fd, Endpoint& out, int (*query)(int, sockaddr*, socklen_t*)) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (query(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return fail();
  out = fromSockaddr(sa);
  return 0;
}
}  // namespace

int localEndpoint(int fd, Endpoint& out) { return endpointOf(fd, out, getsockname); }
int peerEndpoint(int fd, Endpoint& out) { return endpointOf(fd, out, getpeername); }

long sendSome(int fd, const void* buf, size_t len) {
  ssize_t n;
  // With MSG_NOSIGNAL a connection the peer has closed gives EPIPE instead of a SIGPIPE that would
  // end the process. Fewer than len bytes may be taken; the caller sends the rest.
  do n = send(fd, buf, len, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n < 0 ? fail() : n;
}

long recvSome(int fd, void* buf, size_t len) {
  ssize_t n;
  // For a nonzero len, 0 means the peer has finished sending, which is not a failure.
  do n = recv(fd, buf, len, 0);
  while (n < 0 && errno == EINTR);
  return n < 0 ? fail() : n;
}

void shutdownBoth(int fd) { shutdown(fd, SHUT_RDWR); }

void closeSocket(int fd) { close(fd); }

int waitReadable(std::span<const int32_t> fds, std::span<bool> ready) {
  std::vector<pollfd> p(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) p[i] = pollfd{fds[i], POLLIN, 0};
  int n;
  // The -1 means no timeout: the call returns only once a descriptor has something to report or
  // poll fails.
  do n = poll(p.data(), p.size(), -1);
  while (n < 0 && errno == EINTR);
  if (n < 0) return fail();
  // Any event counts, not just POLLIN: a hang-up or error also marks the socket ready, so the next
  // read on it meets the condition.
  for (size_t i = 0; i < fds.size() && i < ready.size(); ++i) ready[i] = p[i].revents != 0;
  return n;
}

int lastError() { return tError; }

std::string errorText(int error) {
  char buf[256];
  // The GNU strerror_r returns its text, which may not be buf.
  const char* text = strerror_r(error, buf, sizeof buf);
  return text ? text : "unknown error";
}

}  // namespace plat::net
