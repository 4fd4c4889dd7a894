// TCP sockets. A server keeps its listening socket and its clients in one
// set of at most 64 members and serves them through one readiness wait per
// SYS_SocketAccept call; the caller owns every record that accept hands out.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_net.h"
#include "platform/posix/net.h"

namespace base::net {
namespace {

namespace pn = plat::net;

constexpr uint16_t kFamilyInet = 2;

// Shared by the whole process: SYS_SocketConnect sets it to 0 on entry and to the platform's error
// when the connection attempt fails. A failure to create the socket leaves it at 0.
std::atomic<int32_t> gConnectError{0};

void toAddr(SYS_SockAddr_t& out, const uint8_t ip[4], uint16_t port) {
  out = SYS_SockAddr_t{};
  out.family = kFamilyInet;
  // Swaps the two bytes, which gives network order on a little-endian machine: port 80 (0x0050) is
  // stored as 0x5000. toEndpoint applies the same swap to get the number back.
  out.port = static_cast<uint16_t>((port >> 8) | (port << 8));
  std::memcpy(out.addr, ip, 4);
}

pn::Endpoint toEndpoint(const SYS_SockAddr_t& a) {
  pn::Endpoint e;
  std::memcpy(e.addr, a.addr, 4);
  e.port = static_cast<uint16_t>((a.port >> 8) | (a.port << 8));
  return e;
}

std::string dotted(const uint8_t ip[4]) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  return buf;
}

bool setHas(const SYS_SocketSet_t& set, int32_t sock) {
  for (int32_t i = 0; i < set.count; ++i)
    if (set.socks[i] == sock) return true;
  return false;
}

// Removes by value and keeps the order of the rest, so the listener that SYS_SocketListen puts at
// index 0 stays there when clients go. A socket that is not in the set changes nothing.
void setRemove(SYS_SocketSet_t& set, int32_t sock) {
  for (int32_t i = 0; i < set.count; ++i)
    if (set.socks[i] == sock) {
      // Closes the gap: with 4 members and a match at index 1, the two numbers behind it move down
      // one place.
      std::memmove(&set.socks[i], &set.socks[i + 1], sizeof(int32_t) * static_cast<size_t>(set.count - i - 1));
      --set.count;
      return;
    }
}

// A connect or listen that failed after its socket was made gives the
// socket back, so that a retry does not leave one descriptor behind each time.
void dropSocket(SYS_Socket_p s) {
  if (s->sock >= 0) pn::closeSocket(s->sock);
  s->sock = -1;
}

// The socket-creation failure of connect and listen.
int32_t socketFailed(SYS_Socket_p s) {
  // The error is read first, before logging or a callback can make calls that replace it.
  const int err = pn::lastError();
  const std::string text = pn::errorText(err);
  SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] !!! socket creation error ( %d -> %s ).\n", SYS_POS, err,
                 text.c_str());
  if (s->onError) {
    char msg[256];
    std::snprintf(msg, sizeof msg, "socket: %s", text.c_str());
    SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] %s\n", SYS_POS, msg);
    s->onError(s, msg);
  }
  // Set after the callback, since framework calls made inside onError may clear or change the
  // last-error word.
  errSetLastError(SYS_ERR_NET_SOCKET);
  return -1;
}

// Fills a record for a connection: socket, peer address and port, the peer's
// dotted address as its own host text.
void fillPeer(SYS_Socket_p rec, SYS_Socket_p server, int32_t sock, const pn::Endpoint& peer) {
  rec->sock = sock;
  toAddr(rec->addr, peer.addr, peer.port);
  rec->addrLen = sizeof(SYS_SockAddr_t);
  rec->port = peer.port;
  // The record made by SYS_SocketAccept comes in with its own copy of the server's host text,
  // which has to go before the peer's address takes its place.
  SYS_MEM_FREE(rec->host);
  rec->host = SYS_STRDUP(dotted(peer.addr).c_str());
  // This link is how SYS_SocketClear and SYS_SocketClose find the set to take the socket out of.
  // The server's record must therefore stay in place as long as its clients' records are used.
  rec->server = server;
  rec->connected = 1;
}

// One body for all the setters: the pointer to member picks the field to store into. A null
// function is refused, so a callback can be replaced this way but not taken away.
template <class Field, class Fn>
int32_t setCallback(SYS_Socket_p s, Field SYS_Socket_t::*field, Fn fn) {
  errClear();
  if (!s || !fn) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  s->*field = fn;
  return 0;
}

}  // namespace
}  // namespace base::net

using namespace base::net;

int32_t SYS_NetInit() {
  // The socket calls need no start here; the pair stays for the start and
  // stop sequence of the base library.
  errClear();
  return 0;
}

int32_t SYS_NetDone() {
  errClear();
  return 0;
}

int32_t SYS_SocketSetConnectCB(SYS_Socket_p s, SYS_SocketConnect_t fn) {
  return setCallback(s, &SYS_Socket_t::onConnect, fn);
}
int32_t SYS_SocketSetConnectingCB(SYS_Socket_p s, SYS_SocketConnecting_t fn) {
  return setCallback(s, &SYS_Socket_t::onConnecting, fn);
}
int32_t SYS_SocketSetDisconnectCB(SYS_Socket_p s, SYS_SocketDisconnect_t fn) {
  return setCallback(s, &SYS_Socket_t::onDisconnect, fn);
}
int32_t SYS_SocketSetErrorCB(SYS_Socket_p s, SYS_SocketError_t fn) {
  return setCallback(s, &SYS_Socket_t::onError, fn);
}
int32_t SYS_SocketSetReadCB(SYS_Socket_p s, SYS_SocketRead_t fn) {
  return setCallback(s, &SYS_Socket_t::onRead, fn);
}

// Clears the last-error word but leaves the connect error as it is, so it can be asked for
// repeatedly until the next SYS_SocketConnect.
int32_t SYS_SocketGetError() {
  errClear();
  return gConnectError.load();
}

static char* resolveText(const char* host) {
  errClear();
  if (!host) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  uint8_t ip[4];
  if (pn::resolve(host, ip) != pn::Lookup::ok) {
    errSetLastError(SYS_ERR_NET_RESOLVE);
    return nullptr;
  }
  // Nothing here keeps this copy, so releasing it falls to whoever receives it.
  char* text = SYS_STRDUP(dotted(ip).c_str());
  if (!text) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] resolve '%s' to '%s'\n", SYS_POS, host, text);
  return text;
}

char* SYS_SocketResolve(const char* host) {
  errClear();
  return base::orNoMem<char*>(nullptr, [&] { return resolveText(host); });
}

// Prepares a record without opening a socket; SYS_SocketConnect or SYS_SocketListen does that. The
// whole record is overwritten and nothing it held is released, so close a used record first and
// set callbacks after this call, not before.
int32_t SYS_SocketNew(SYS_Socket_p s, const char* host, int32_t port) {
  errClear();
  if (!s || !host) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  *s = SYS_Socket_t{};
  // Socket number 0 is a valid descriptor here (standard input), so a
  // record without a socket says so with -1.
  s->sock = -1;
  s->host = SYS_STRDUP(host);
  // The port is kept here as a plain number, while the address below holds it with its bytes
  // swapped.
  s->port = port;
  uint8_t ip[4];
  const pn::Lookup found = pn::resolve(host, ip);
  if (found != pn::Lookup::ok) {
    SYS_MEM_FREE(s->host);
    errSetLastError(found == pn::Lookup::noHost ? SYS_ERR_NET_NOHOST : SYS_ERR_NET_LOOKUP);
    return -1;
  }
  toAddr(s->addr, ip, static_cast<uint16_t>(port));
  SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] new socket: %s:%d\n", SYS_POS, host, port);
  return 0;
}

int32_t SYS_SocketConnect(SYS_Socket_p s) {
  errClear();
  gConnectError = 0;
  if (!s) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] connect: %s:%d\n", SYS_POS, s->host ? s->host : "",
                 s->port);
  // Runs before the socket exists, so after SYS_SocketNew the callback still sees a socket number
  // of -1.
  if (s->onConnecting) s->onConnecting(s);
  const int fd = pn::socketTcp();
  if (fd < 0) return socketFailed(s);
  s->sock = fd;
  if (pn::connectTo(fd, toEndpoint(s->addr)) == 0) {
    s->connected = 1;
    if (s->onConnect) s->onConnect(s);
    return 0;
  }
  // Must come before dropSocket, because closing the socket could replace the error.
  const int err = pn::lastError();
  gConnectError = err;
  char msg[320];
  std::snprintf(msg, sizeof msg, "connect error: %s", pn::errorText(err).c_str());
  SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] %s (%d)\n", SYS_POS, msg, err);
  // The socket is given back before onError runs, so the callback sees a record without one.
  dropSocket(s);
  if (s->onError) s->onError(s, msg);
  errSetLastError(SYS_ERR_NET_CONNECT);
  return -1;
}

int32_t SYS_SocketListen(SYS_Socket_p s) {
  errClear();
  if (!s) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  if (s->onConnecting) s->onConnecting(s);
  const int fd = pn::socketTcp();
  if (fd < 0) return socketFailed(s);
  s->sock = fd;
  if (pn::bindTo(fd, toEndpoint(s->addr)) != 0) {
    // The error text is fetched for the message before dropSocket closes the descriptor.
    SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] unable to bind to socket (%s)...\n", SYS_POS,
                   pn::errorText(pn::lastError()).c_str());
    dropSocket(s);
    errSetLastError(SYS_ERR_NET_BIND);
    return -1;
  }
  if (pn::listenOn(fd, 8) != 0) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] unable listen (%s)...\n", SYS_POS,
                   pn::errorText(pn::lastError()).c_str());
    dropSocket(s);
    errSetLastError(SYS_ERR_NET_LISTEN);
    return -1;
  }
  // Port 0 asks the system for a free port: the record learns which.
  pn::Endpoint bound;
  if (s->port == 0 && pn::localEndpoint(fd, bound) == 0) {
    s->port = bound.port;
    toAddr(s->addr, s->addr.addr, bound.port);
  }
  // The set starts with the listener alone, at index 0, where SYS_SocketAccept looks for it. The
  // connected mark is not set for a listening record.
  s->master = SYS_SocketSet_t{};
  s->master.socks[0] = fd;
  s->master.count = 1;
  return 0;
}

// A return of 0 has three forms. A new connection has accepted and connected at 1; a known client
// with something to read has only connected at 1; with nothing ready, both are 0 and the socket is
// -1. The caller gets a new record in each of them. A record for a known client carries the same
// socket number as the one from its first accept, so closing either ends the connection for both.
int32_t SYS_SocketAccept(SYS_Socket_p server, SYS_Socket_p* client) {
  errClear();
  // The count is 0 until SYS_SocketListen has succeeded. This refusal leaves *client untouched,
  // while the later failures set it to null.
  if (!server || !client || server->master.count < 1) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  auto* rec = static_cast<SYS_Socket_p>(SYS_MEM_GET(sizeof(SYS_Socket_t), " in: SYS_SocketAccept"));
  if (!rec) {
    *client = nullptr;
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  // The record starts as a copy of the server's, with a host text of its
  // own (closing both records must not release one text twice) and no
  // socket until a connection is found: the caller closes what it gets.
  *rec = *server;
  rec->host = server->host ? SYS_STRDUP(server->host) : nullptr;
  rec->sock = -1;
  rec->connected = 0;
  rec->accepted = 0;
  rec->server = nullptr;
  *client = rec;
  // Undoes the allocation, so after a return of -1 the caller has nothing to release.
  auto fail = [&](int32_t code) {
    SYS_MEM_FREE(rec->host);
    SYS_MEM_FREE(rec);
    *client = nullptr;
    errSetLastError(code);
    return -1;
  };

  // Works on a copy, because the members that are not ready are cut out below and the master set
  // must keep them for the next call.
  server->ready = server->master;
  bool ready[SYS_SOCKET_SET_MAX] = {};
  const auto n = static_cast<size_t>(server->ready.count);
  if (pn::waitReadable({server->ready.socks, n}, {ready, n}) < 0) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] select() error: %s\n", SYS_POS,
                   pn::errorText(pn::lastError()).c_str());
    return fail(SYS_ERR_NET_ACCEPT);
  }
  // Goes from the back because setRemove moves later members down, and the flags would no longer
  // match their sockets. With flags {0, 1, 0}, index 2 goes first, then index 0, and the middle
  // socket is left.
  for (size_t i = n; i-- > 0;)
    if (!ready[i]) setRemove(server->ready, server->ready.socks[i]);

  const int32_t listener = server->master.socks[0];
  // A waiting connection goes before data from known clients; those are looked at only when the
  // listener is not ready.
  if (!setHas(server->ready, listener)) {
    int32_t lowest = -1;
    for (int32_t i = 0; i < server->ready.count; ++i) {
      const int32_t sk = server->ready.socks[i];
      // Picks the lowest socket number, so of 7 and 5 it takes 5. The others are not lost: the
      // next call waits on the full master set again and finds them still readable.
      if (sk != listener && (lowest < 0 || sk < lowest)) lowest = sk;
    }
    if (lowest >= 0) {
      pn::Endpoint peer;
      pn::peerEndpoint(lowest, peer);
      fillPeer(rec, server, lowest, peer);
    }
    return 0;
  }

  pn::Endpoint peer;
  const int fd = pn::acceptFrom(listener, peer);
  if (fd < 0) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] unable to accept new connection (%s)...\n", SYS_POS,
                   pn::errorText(pn::lastError()).c_str());
    return fail(SYS_ERR_NET_ACCEPT);
  }
  fillPeer(rec, server, fd, peer);
  SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] incoming connection from %s:%d (%d)\n", SYS_POS, rec->host,
                 rec->port, fd);
  // The check keeps a number from standing in the set twice. When the set is full, the connection
  // is still returned, but later waits do not watch it.
  if (!setHas(server->master, fd) && server->master.count < SYS_SOCKET_SET_MAX)
    server->master.socks[server->master.count++] = fd;
  setRemove(server->ready, listener);
  rec->accepted = 1;
  return 0;
}

int32_t SYS_SocketClear(SYS_Socket_p client) {
  errClear();
  if (!client || !client->connected) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  // Only ends the watching: the socket stays open and the record stays connected, so the caller
  // can go on using it by itself.
  if (client->server) setRemove(client->server->master, client->sock);
  return 0;
}

void SYS_SocketClose(SYS_Socket_p s) {
  errClear();
  if (!s) {
    errSetLastError(SYS_ERR_ARG);
    return;
  }
  // Runs before anything is released, so the callback can still use the socket and the host text.
  if (s->onDisconnect) s->onDisconnect(s, 0);
  if (s->connected) {
    // A closed number left in the master set would make a later wait fail, or watch an unrelated
    // descriptor that got the same number.
    if (s->server) setRemove(s->server->master, s->sock);
  } else {
    // A listening record ends up here too. It is still closed below, with SYS_ERR_ARG left in the
    // last-error word.
    errSetLastError(SYS_ERR_ARG);
  }
  SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] close: %s:%d\n", SYS_POS, s->host ? s->host : "", s->port);
  if (s->sock >= 0) {
    pn::shutdownBoth(s->sock);
    pn::closeSocket(s->sock);
  }
  // The number may be handed out again by the system at once; a record
  // closed twice must not close someone else's socket.
  s->sock = -1;
  // Releases the host text but not the record itself, which stays with its owner.
  SYS_MEM_FREE(s->host);
  s->connected = 0;
}

int32_t SYS_SocketSend(SYS_Socket_p s, const void* buf, int32_t len) {
  errClear();
  if (!s || !buf || len <= 0) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] %s : wrong parameter.\n", SYS_POS, __func__);
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  if (!s->connected || s->sock < 0) {
    errSetLastError(SYS_ERR_NET_SEND);
    return -1;
  }
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t left = static_cast<size_t>(len);
  // One call may take only part of the data: if 600 of 1000 bytes go out, the pointer moves on by
  // 600 and 400 are left for the next round.
  while (left > 0) {
    const long n = pn::sendSome(s->sock, p, left);
    // Zero counts as a failure too, since a round without progress could repeat for ever. Part of
    // the data may already have been sent by then, and the caller is not told how much.
    if (n <= 0) {
      SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] %s : sending error : %s\n", SYS_POS, __func__,
                     pn::errorText(pn::lastError()).c_str());
      errSetLastError(SYS_ERR_NET_SEND);
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// Takes the address of a socket number, not a record. It makes one receive call, so it may return
// fewer bytes than asked for, and it adds no terminator. A result of 0 means that the peer has
// closed, and is not treated as an error.
int32_t SYS_SocketRead(const int32_t* sock, void* buf, int32_t size) {
  errClear();
  if (!sock || !buf || size <= 0) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  const long n = pn::recvSome(*sock, buf, static_cast<size_t>(size));
  if (n < 0) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] %s : receive error : %s\n", SYS_POS, __func__,
                   pn::errorText(pn::lastError()).c_str());
    errSetLastError(SYS_ERR_NET_RECV);
    return -1;
  }
  return static_cast<int32_t>(n);
}

int32_t SYS_SocketFGets(const int32_t* sock, char* buf, int32_t size) {
  errClear();
  if (!sock || !buf || size <= 0) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  int32_t n = 0;
  // Keeps one byte for the terminator: a size of 8 takes at most 7 characters, the newline
  // included.
  while (n < size - 1) {
    char c;
    // Reads one byte at a time because no buffer survives the call: anything taken beyond the
    // newline would be lost to the next read.
    const long r = pn::recvSome(*sock, &c, 1);
    if (r <= 0) {
      // The part of the line received so far stays in the buffer, terminated, although the call
      // fails.
      buf[n] = '\0';
      if (r == 0) {
        errSetLastError(SYS_ERR_NET_CLOSED);
      } else {
        SYS_DbgMessage(SYS_LOG_NORMAL, "[netzwerk][%s:%d:%s()] %s : error in receving : %s\n", SYS_POS, __func__,
                       pn::errorText(pn::lastError()).c_str());
        errSetLastError(SYS_ERR_NET_RECV);
      }
      return -1;
    }
    buf[n++] = c;
    if (c == '\n') {
      buf[n] = '\0';
      return 0;
    }
  }
  // The rest of the line is still in the socket. With size 8, "abcdefg" and a newline give
  // "abcdefg" and this error, and the next call returns the newline alone.
  buf[n] = '\0';
  errSetLastError(SYS_ERR_NET_LONGLINE);
  return -1;
}
