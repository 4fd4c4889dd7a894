// TCP sockets over the loopback interface on ports the system picks: name
// lookup, connect, listen and accept (new clients, clients with data, the
// 64-member set), sending, reading and the line reader's results, closing
// and the callbacks. Every wait here has something ready to find.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <deque>
#include <thread>
#include <string>
#include <vector>

#include "base/sys_net.h"
#include "foundation_fixture.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;
using quelltest::unixText;

// Every test starts with server_ already listening on loopback. The helpers append to clients_ and
// accepted_, and TearDown goes through both, so a test needs to release just the sockets it makes
// itself.
class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SYS_NetInit(), 0);
    // Logging on without the log's start, which would time the processor.
    base::testing::logReset();
    SYS_DbgLogFile("debug.log");
    SYS_DbgSetFlag(SYS_DBG_FILE);
    // Port 0 lets the system pick. The number is known once SYS_SocketListen has filled in
    // server_.port, so the listen must come before a client is aimed at it.
    ASSERT_EQ(SYS_SocketNew(&server_, "127.0.0.1", 0), 0);
    ASSERT_EQ(SYS_SocketListen(&server_), 0);
    ASSERT_NE(server_.port, 0);
  }
  // Accepted records go first: each points to server_, and closing one takes it out of the
  // server's set, so server_ must still be live. Those records come from SYS_SocketAccept and are
  // freed as well as closed; the clients live inside the deque and are just closed. Some tests
  // have closed a socket by now, so a second close of the same record has to be harmless.
  void TearDown() override {
    for (SYS_Socket_p c : accepted_) {
      SYS_SocketClose(c);
      SYS_MEM_FREE(c);
    }
    for (SYS_Socket_t& c : clients_) SYS_SocketClose(&c);
    SYS_SocketClose(&server_);
    SYS_NetDone();
    base::testing::logReset();
    base::testing::cfgReset();
  }

  // A client connected to the server, kept until the test ends.
  SYS_Socket_t& connectClient() {
    clients_.emplace_back();
    SYS_Socket_t& c = clients_.back();
    EXPECT_EQ(SYS_SocketNew(&c, "127.0.0.1", server_.port), 0);
    EXPECT_EQ(SYS_SocketConnect(&c), 0);
    EXPECT_EQ(c.connected, 1);
    return c;
  }
  // One accept call; the record is released when the test ends.
  SYS_Socket_p accept() {
    SYS_Socket_p rec = nullptr;
    EXPECT_EQ(SYS_SocketAccept(&server_, &rec), 0);
    // A null record is not kept, so accepted_ holds no nulls for TearDown to free; the caller has
    // to check the result itself.
    if (rec) accepted_.push_back(rec);
    return rec;
  }
  // A connected pair: the client and the server's record of it.
  std::pair<SYS_Socket_t*, SYS_Socket_p> pair() {
    // Connecting before accepting works on one thread because the system completes the connection
    // in the listening socket's queue. In the other order the accept would find no client waiting.
    SYS_Socket_t& c = connectClient();
    return {&c, accept()};
  }
  std::string log() const { return unixText(readFile("debug.log")); }

  TempFolder dir_;
  SYS_Socket_t server_{};
  // A deque, since pair() and connectClient() hand out references and pointers to its elements:
  // appending at the end of a deque leaves them valid, where a growing vector would move the
  // records.
  std::deque<SYS_Socket_t> clients_;
  std::vector<SYS_Socket_p> accepted_;
};

TEST_F(NetTest, ResolveGivesDottedAddressAsTrackedText) {
  char* ip = SYS_SocketResolve("127.0.0.1");
  ASSERT_NE(ip, nullptr);
  EXPECT_STREQ(ip, "127.0.0.1");
  // The tracked size counts the ending zero: 9 characters and 1 make 10.
  EXPECT_EQ(SYS_MemSize(ip), 10);
  SYS_MEM_FREE(ip);
  ip = SYS_SocketResolve("localhost");
  ASSERT_NE(ip, nullptr);
  EXPECT_STREQ(ip, "127.0.0.1");
  SYS_MEM_FREE(ip);
  EXPECT_NE(log().find("] resolve 'localhost' to '127.0.0.1'\n"), std::string::npos);

  EXPECT_EQ(SYS_SocketResolve(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  // A name the resolver refuses without asking any server.
  EXPECT_EQ(SYS_SocketResolve("no such host.invalid"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_RESOLVE);
}

TEST_F(NetTest, NewSocketFillsTheAddressAndRejectsUnknownHosts) {
  SYS_Socket_t s;
  // Filled with junk first, so that the checks below prove SYS_SocketNew writes these fields
  // itself and does not rely on a zeroed record.
  std::memset(&s, 0x5a, sizeof s);
  ASSERT_EQ(SYS_SocketNew(&s, "127.0.0.1", 4321), 0);
  EXPECT_EQ(s.sock, -1);
  EXPECT_STREQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.port, 4321);
  EXPECT_EQ(s.connected, 0);
  EXPECT_EQ(s.onError, nullptr);
  EXPECT_EQ(s.addr.family, 2);
  // The port is stored in network order, high byte first: 4321 is 16 * 256 + 225, so the bytes are
  // 16 and 225 whatever the byte order of the machine.
  const uint8_t port[2] = {4321 >> 8, 4321 & 0xff};
  EXPECT_EQ(std::memcmp(&s.addr.port, port, 2), 0);
  const uint8_t ip[4] = {127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(s.addr.addr, ip, 4), 0);
  EXPECT_NE(log().find("] new socket: 127.0.0.1:4321\n"), std::string::npos);
  // No descriptor was opened yet, so the host text is all there is to release.
  SYS_MEM_FREE(s.host);

  EXPECT_EQ(SYS_SocketNew(&s, "no such host.invalid", 1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_NOHOST);
  // The earlier host text was freed just above, so a failed call must still overwrite the pointer,
  // or the record would keep one to freed memory.
  EXPECT_EQ(s.host, nullptr);
  EXPECT_EQ(SYS_SocketNew(nullptr, "127.0.0.1", 1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_SocketNew(&s, nullptr, 1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

// The callback lambdas capture nothing and report through these two globals, so each test clears
// the one it uses before it starts.
int gEvents = 0;
std::string gErrorText;

TEST_F(NetTest, ConnectCallsItsCallbacksInOrder) {
  gEvents = 0;
  SYS_Socket_t c;
  ASSERT_EQ(SYS_SocketNew(&c, "127.0.0.1", server_.port), 0);
  // Each callback appends a digit: 1 while there is no descriptor yet, then 1 * 10 + 2 = 12 once
  // connected, then 12 * 10 + 3 + 0 = 123 for a disconnect with code 0. A callback that is missed,
  // repeated, out of order or run in the wrong state (digit 9) gives another number.
  ASSERT_EQ(SYS_SocketSetConnectingCB(&c, [](SYS_Socket_p s) { gEvents = gEvents * 10 + (s->sock == -1 ? 1 : 9); }), 0);
  ASSERT_EQ(SYS_SocketSetConnectCB(&c, [](SYS_Socket_p s) { gEvents = gEvents * 10 + (s->connected ? 2 : 9); }), 0);
  ASSERT_EQ(SYS_SocketSetDisconnectCB(&c, [](SYS_Socket_p, int32_t code) { gEvents = gEvents * 10 + 3 + code; }), 0);
  EXPECT_EQ(SYS_SocketConnect(&c), 0);
  EXPECT_EQ(SYS_SocketGetError(), 0);
  SYS_SocketClose(&c);
  EXPECT_EQ(gEvents, 123);
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(c.sock, -1);
  EXPECT_EQ(c.host, nullptr);
  const std::string text = log();
  const std::string port = std::to_string(server_.port);
  EXPECT_NE(text.find("] connect: 127.0.0.1:" + port + "\n"), std::string::npos);
  EXPECT_NE(text.find("] close: 127.0.0.1:" + port + "\n"), std::string::npos);

  EXPECT_EQ(SYS_SocketSetConnectCB(nullptr, [](SYS_Socket_p) {}), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_SocketSetReadCB(&c, nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

// A port that was just free: bound, then closed again; 0 when none was had.
int32_t justFreedPort() {
  SYS_Socket_t probe;
  if (SYS_SocketNew(&probe, "127.0.0.1", 0) != 0 || SYS_SocketListen(&probe) != 0) return 0;
  // Listening has replaced the 0 with the real port. Once the probe is closed nothing listens
  // there, which is what makes a later connect be refused.
  const int32_t port = probe.port;
  SYS_SocketClose(&probe);
  return port;
}

TEST_F(NetTest, RefusedConnectReportsThroughTheErrorCallback) {
  const int32_t freePort = justFreedPort();
  ASSERT_NE(freePort, 0);

  gErrorText.clear();
  SYS_Socket_t c;
  ASSERT_EQ(SYS_SocketNew(&c, "127.0.0.1", freePort), 0);
  SYS_SocketSetErrorCB(&c, [](SYS_Socket_p, const char* text) { gErrorText = text; });
  EXPECT_EQ(SYS_SocketConnect(&c), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_CONNECT);
  EXPECT_EQ(c.connected, 0);
  // Two codes describe one failure: errGetLastError gives the library's own, SYS_SocketGetError
  // the system's.
  EXPECT_EQ(SYS_SocketGetError(), ECONNREFUSED);
  EXPECT_EQ(gErrorText.rfind("connect error: ", 0), 0u) << gErrorText;
  // The log line is the callback's text with the system's error number added in parentheses.
  EXPECT_NE(log().find("] " + gErrorText + " (" + std::to_string(ECONNREFUSED) + ")\n"), std::string::npos);
  SYS_SocketClose(&c);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);  // not connected, closed all the same
}

TEST_F(NetTest, AcceptOfANewClientAndOfAClientWithData) {
  auto [c1, a1] = pair();
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->accepted, 1);
  EXPECT_EQ(a1->connected, 1);
  EXPECT_EQ(a1->server, &server_);
  EXPECT_STREQ(a1->host, "127.0.0.1");
  EXPECT_NE(a1->host, server_.host);  // a text of its own
  // The set holds the listening socket too, so one client makes 2 and the second makes 3.
  EXPECT_EQ(server_.master.count, 2);
  EXPECT_NE(log().find("] incoming connection from 127.0.0.1:" + std::to_string(a1->port) + " (" +
                       std::to_string(a1->sock) + ")\n"),
            std::string::npos);
  auto [c2, a2] = pair();
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(server_.master.count, 3);

  // The second client sends: the next accept describes it, not accepted.
  ASSERT_EQ(SYS_SocketSend(c2, "ping\n", 5), 0);
  // No new client is waiting now, so the call reports the readable one in a second record with the
  // same descriptor as a2. The helper puts that record in accepted_ as well.
  SYS_Socket_p ready = accept();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->sock, a2->sock);
  EXPECT_EQ(ready->accepted, 0);
  EXPECT_EQ(ready->connected, 1);
  EXPECT_EQ(ready->server, &server_);
  char line[16];
  EXPECT_EQ(SYS_SocketFGets(&ready->sock, line, sizeof line), 0);
  EXPECT_STREQ(line, "ping\n");
  // This record describes a socket that a2 owns: forget it without closing.
  ready->connected = 0;
  // TearDown still closes and frees this record. Had it kept the number, the descriptor would be
  // closed once for a2 and again here.
  ready->sock = -1;
}

TEST_F(NetTest, SixtyFifthClientIsAcceptedButNotAddedToTheSet) {
  for (int i = 1; i <= 65; ++i) {
    auto [c, a] = pair();
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(a->accepted, 1);
    // The listening socket takes one place, so the 63rd client fills the set: 63 + 1 = 64. Clients
    // 64 and 65 leave the count there.
    EXPECT_EQ(server_.master.count, std::min(i + 1, SYS_SOCKET_SET_MAX)) << i;
  }
  EXPECT_EQ(server_.master.socks[0], server_.sock);
  // The clients that did not fit are still served by their own records.
  SYS_Socket_p last = accepted_.back();
  ASSERT_EQ(SYS_SocketSend(&clients_.back(), "x", 1), 0);
  char b = 0;
  EXPECT_EQ(SYS_SocketRead(&last->sock, &b, 1), 1);
  EXPECT_EQ(b, 'x');
  // Closing a client of the set takes it out of the set.
  SYS_SocketClose(accepted_.front());
  EXPECT_EQ(server_.master.count, SYS_SOCKET_SET_MAX - 1);
}

TEST_F(NetTest, SendAndReadWholeBuffers) {
  auto [c, a] = pair();
  ASSERT_NE(a, nullptr);
  // Larger than the socket buffers, so sending takes more than one call.
  std::vector<uint8_t> big(4 << 20);
  // As 7 is odd, the pattern passes through all 256 byte values before it repeats, so lost or
  // swapped pieces show up in the comparison unless they shift it by a multiple of 256.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> got;
  // The reader needs its own thread: a send this large waits for the peer to drain the buffers,
  // and on one thread nobody would. Only the reader touches got until the join, so no lock is
  // needed.
  std::thread reader([&, sock = a->sock] {
    std::vector<uint8_t> buf(65536);
    while (got.size() < big.size()) {
      int32_t n = SYS_SocketRead(&sock, buf.data(), static_cast<int32_t>(buf.size()));
      // A read may give less than asked, hence the loop. On a close or an error it stops, and the
      // short result then fails the comparison.
      if (n <= 0) break;
      got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
  });
  EXPECT_EQ(SYS_SocketSend(c, big.data(), static_cast<int32_t>(big.size())), 0);
  reader.join();
  EXPECT_EQ(got, big);

  // The peer closed: a read gives 0.
  SYS_SocketClose(c);
  char b;
  EXPECT_EQ(SYS_SocketRead(&a->sock, &b, 1), 0);
}

TEST_F(NetTest, SendAndReadArgumentErrors) {
  auto [c, a] = pair();
  EXPECT_EQ(SYS_SocketSend(nullptr, "x", 1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_SocketSend(c, nullptr, 1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_SocketSend(c, "x", 0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_NE(log().find("] SYS_SocketSend : wrong parameter.\n"), std::string::npos);
  SYS_Socket_t idle;
  // The arguments are valid but the socket was never connected, so the failure is a send error and
  // not an argument error.
  ASSERT_EQ(SYS_SocketNew(&idle, "127.0.0.1", 1), 0);
  EXPECT_EQ(SYS_SocketSend(&idle, "x", 1), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_SEND);
  SYS_MEM_FREE(idle.host);

  char buf[4];
  EXPECT_EQ(SYS_SocketRead(nullptr, buf, 4), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_SocketRead(&a->sock, buf, 0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  // The pointer is good and the descriptor is not, so this passes the argument check and fails in
  // the receive.
  const int32_t bad = -1;
  EXPECT_EQ(SYS_SocketRead(&bad, buf, 4), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_RECV);
  EXPECT_NE(log().find("] SYS_SocketRead : receive error : "), std::string::npos);
}

TEST_F(NetTest, SendToAPeerThatHasGoneFailsWithoutASignal) {
  auto [c, a] = pair();
  SYS_SocketClose(a);
  std::vector<char> chunk(1 << 16, 'z');
  int32_t rc = 0;
  // The first sends may succeed, as the system buffers data before it learns that the peer is
  // gone, so up to 64 chunks of 64 KiB are tried. A broken pipe signal would by default end the
  // process, so getting past the loop shows that none was delivered.
  for (int i = 0; i < 64 && rc == 0; ++i) rc = SYS_SocketSend(c, chunk.data(), static_cast<int32_t>(chunk.size()));
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_SEND);
  EXPECT_NE(log().find("] SYS_SocketSend : sending error : "), std::string::npos);
}

TEST_F(NetTest, LineReaderResults) {
  struct Case {
    std::string bytes;
    bool closeAfter;
    int32_t size;
    int32_t rc;
    int32_t error;
    const char* text;
  };
  // The size includes the ending zero. With size 4, "ab\n" just fits, while "abc\n" fills the 3
  // places before its newline and counts as too long. With size 1 there is room for the zero
  // alone. The unfinished lines that would still fit need the close, or the reader would wait for
  // more.
  const Case cases[] = {
      {"h\x69\r\n", false, 16, 0, 0, "hi\r\n"},
      {"abcdef", false, 4, -1, SYS_ERR_NET_LONGLINE, "abc"},
      {"ab\ncd", false, 4, 0, 0, "ab\n"},
      {"abc\n", false, 4, -1, SYS_ERR_NET_LONGLINE, "abc"},
      {"part", true, 16, -1, SYS_ERR_NET_CLOSED, "part"},
      {"", true, 16, -1, SYS_ERR_NET_CLOSED, ""},
      {"x", false, 1, -1, SYS_ERR_NET_LONGLINE, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    auto [c, a] = pair();
    ASSERT_NE(a, nullptr);
    // SYS_SocketSend refuses a length of 0, so the empty case sends nothing and goes straight to
    // the close.
    if (!k.bytes.empty()) {
      ASSERT_EQ(SYS_SocketSend(c, k.bytes.data(), static_cast<int32_t>(k.bytes.size())), 0);
    }
    if (k.closeAfter) SYS_SocketClose(c);
    char buf[16];
    // With no zero in the buffer beforehand, the text comparison shows that the reader ends the
    // text itself, on failure too.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(SYS_SocketFGets(&a->sock, buf, k.size), k.rc);
    EXPECT_EQ(errGetLastError(), k.error);
    EXPECT_STREQ(buf, k.text);
  }
  char buf[4];
  EXPECT_EQ(SYS_SocketFGets(nullptr, buf, 4), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  const int32_t bad = -1;
  EXPECT_EQ(SYS_SocketFGets(&bad, buf, 4), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_RECV);
  EXPECT_NE(log().find("] SYS_SocketFGets : error in receving : "), std::string::npos);
}

TEST_F(NetTest, ClearTakesAClientOutOfTheSet) {
  auto [c, a] = pair();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(server_.master.count, 2);
  // Only the listening socket stays in the set. TearDown closes this client later, so a close has
  // to cope with one that is no longer listed.
  EXPECT_EQ(SYS_SocketClear(a), 0);
  EXPECT_EQ(server_.master.count, 1);
  EXPECT_EQ(SYS_SocketClear(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_SocketClear(&server_), -1);  // a listening server is not connected
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

TEST_F(NetTest, ListenErrors) {
  EXPECT_EQ(SYS_SocketListen(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  // The server's port is taken by a listening socket.
  SYS_Socket_t second;
  // Making the record binds nothing, so a taken port goes unnoticed until the listen.
  ASSERT_EQ(SYS_SocketNew(&second, "127.0.0.1", server_.port), 0);
  EXPECT_EQ(SYS_SocketListen(&second), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NET_BIND);
  EXPECT_NE(log().find("] unable to bind to socket ("), std::string::npos);
  SYS_SocketClose(&second);
  SYS_Socket_p none = reinterpret_cast<SYS_Socket_p>(1);
  SYS_Socket_t idle{};
  EXPECT_EQ(SYS_SocketAccept(&idle, &none), -1);  // never listened
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

// The process's open descriptors.
size_t openDescriptors() {
  size_t n = 0;
  // The iterator's own descriptor is counted too, but in every call alike, so it cancels out when
  // two counts are compared.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A failed connect or listen gives its descriptor back and leaves the record
// without one, so retries do not leak.
TEST_F(NetTest, FailedConnectAndListenKeepNoDescriptor) {
  const int32_t freePort = justFreedPort();
  ASSERT_NE(freePort, 0);

  const size_t before = openDescriptors();
  SYS_Socket_t c;
  ASSERT_EQ(SYS_SocketNew(&c, "127.0.0.1", freePort), 0);
  SYS_Socket_t taken;
  ASSERT_EQ(SYS_SocketNew(&taken, "127.0.0.1", server_.port), 0);
  // The same two records are used again each round, so a failure must leave them fit for another
  // try. One descriptor lost per call would add 40 by the end.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(SYS_SocketConnect(&c), -1);
    EXPECT_EQ(c.sock, -1);
    EXPECT_EQ(SYS_SocketListen(&taken), -1);
    EXPECT_EQ(taken.sock, -1);
  }
  // Counted before the closes below, so that they cannot hide a leak.
  EXPECT_EQ(openDescriptors(), before);
  SYS_SocketClose(&c);
  SYS_SocketClose(&taken);
}

}  // namespace
