// A small TCP layer: resolving names, connecting as a client, listening as
// a server that serves many clients through one readiness wait, and sending
// and receiving whole buffers or lines. Callbacks in each record tell the
// caller about connects, errors and closes.
#pragma once

#include <cstdint>

// Error codes of the socket layer.
enum : int32_t {
  SYS_ERR_NET_SEND = 2000,      // not connected, or sending failed
  SYS_ERR_NET_SOCKET = 2001,    // socket creation failed
  SYS_ERR_NET_CONNECT = 2002,   // connect failed
  SYS_ERR_NET_LOOKUP = 2003,    // name lookup failed
  SYS_ERR_NET_NOHOST = 2004,    // the name service has no such host
  SYS_ERR_NET_BIND = 2006,      // bind failed
  SYS_ERR_NET_LISTEN = 2007,    // listen failed
  SYS_ERR_NET_ACCEPT = 2008,    // readiness wait or accept failed
  SYS_ERR_NET_RECV = 2009,      // receive failed
  SYS_ERR_NET_LONGLINE = 2010,  // line longer than the buffer
  SYS_ERR_NET_CLOSED = 2011,    // the peer closed before the line ended
  SYS_ERR_NET_RESOLVE = 2012,   // SYS_SocketResolve found nothing
};

// An IPv4 socket address in its wire layout: family, port in network order,
// the four address bytes, eight zero bytes.
struct SYS_SockAddr_t {
  uint16_t family;
  uint16_t port;
  uint8_t addr[4];
  uint8_t zero[8];
};

// A server's socket set; the first member is the listening socket.
inline constexpr int32_t SYS_SOCKET_SET_MAX = 64;
struct SYS_SocketSet_t {
  int32_t count;
  int32_t socks[SYS_SOCKET_SET_MAX];
};

struct SYS_Socket_t;
using SYS_Socket_p = SYS_Socket_t*;

using SYS_SocketConnect_t = void (*)(SYS_Socket_p s);
using SYS_SocketConnecting_t = void (*)(SYS_Socket_p s);
using SYS_SocketError_t = void (*)(SYS_Socket_p s, const char* text);
using SYS_SocketDisconnect_t = void (*)(SYS_Socket_p s, int32_t code);
using SYS_SocketRead_t = void (*)(SYS_Socket_p s);

struct SYS_Socket_t {
  int32_t sock;       // -1 while no socket is open
  char* host;         // owned: the host name given, or an accepted peer's dotted address
  int32_t port;
  int32_t connected;
  int32_t accepted;   // 1 in a record that describes a newly accepted connection
  int32_t addrLen;
  SYS_SockAddr_t addr;
  SYS_SocketSet_t master;
  SYS_SocketSet_t ready;
  SYS_SocketConnect_t onConnect;
  SYS_SocketConnecting_t onConnecting;
  SYS_SocketError_t onError;
  SYS_SocketDisconnect_t onDisconnect;
  SYS_SocketRead_t onRead;  // stored, never called
  SYS_Socket_p server;      // for an accepted client, the server's record
};

int32_t SYS_NetInit();
int32_t SYS_NetDone();

int32_t SYS_SocketSetConnectCB(SYS_Socket_p s, SYS_SocketConnect_t fn);
int32_t SYS_SocketSetConnectingCB(SYS_Socket_p s, SYS_SocketConnecting_t fn);
int32_t SYS_SocketSetDisconnectCB(SYS_Socket_p s, SYS_SocketDisconnect_t fn);
int32_t SYS_SocketSetErrorCB(SYS_Socket_p s, SYS_SocketError_t fn);
int32_t SYS_SocketSetReadCB(SYS_Socket_p s, SYS_SocketRead_t fn);
int32_t SYS_SocketGetError();

char* SYS_SocketResolve(const char* host);
int32_t SYS_SocketNew(SYS_Socket_p s, const char* host, int32_t port);
int32_t SYS_SocketConnect(SYS_Socket_p s);
int32_t SYS_SocketListen(SYS_Socket_p s);
int32_t SYS_SocketAccept(SYS_Socket_p server, SYS_Socket_p* client);
int32_t SYS_SocketClear(SYS_Socket_p client);
void SYS_SocketClose(SYS_Socket_p s);
int32_t SYS_SocketSend(SYS_Socket_p s, const void* buf, int32_t len);
int32_t SYS_SocketRead(const int32_t* sock, void* buf, int32_t size);
int32_t SYS_SocketFGets(const int32_t* sock, char* buf, int32_t size);
