// Programs a test starts and ends itself: a child process with its own
// environment and output files, and an X server of the test's own that the
// test can end, or configure, without touching the display other tests share;
// a folder of the test's own for their files, a wait on a condition, and the
// processes running a program, found by its name and first argument.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace quelltest {

// Waits until the condition holds, looking again every few milliseconds;
// false when the bound passed first.
inline bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > until) return false;
    usleep(10000);
  }
  return true;
}

// What a file of /proc holds; "" for a process that is gone, whose files
// fail to read (a stream would throw there).
inline std::string procFile(const std::filesystem::path& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, size_t(n));
  close(fd);
  return bytes;
}

// The processes, zombies left out, that run a program of this name (the
// last part of the path they were started by) with this first argument:
// the display-mode keepers of a display, whose name is their argument.
inline std::vector<pid_t> processesRunning(std::string_view program, std::string_view argument) {
  namespace fs = std::filesystem;
  std::vector<pid_t> found;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string words = procFile(it->path() / "cmdline");
    const size_t first = words.find('\0');
    if (first == std::string::npos) continue;
    const std::string_view path(words.data(), first);
    const size_t slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t second = words.find('\0', first + 1);
    if (base != program || second == std::string::npos ||
        std::string_view(words).substr(first + 1, second - first - 1) != argument)
      continue;
    // The state follows the command's name in parentheses.
    const std::string line = procFile(it->path() / "stat");
    const size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') continue;
    found.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
  }
  return found;
}

// A child process of the test, ended and reaped when the object goes.
class Child {
 public:
  // Runs argv[0] with the environment given, in the folder given, its
  // standard output and error into the two files; extraFd, when set, becomes
  // the child's descriptor 3. With ownGroup it leads a process group of its
  // own, which the test can signal as a whole (groupSignal).
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& folder,
        const std::string& out, const std::string& err, int extraFd = -1, bool ownGroup = false) {
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    vars.push_back(nullptr);
    pid_ = fork();
    if (pid_ != 0) {
      if (pid_ > 0 && ownGroup) setpgid(pid_, pid_);  // in both, so the group is there when either returns
      return;
    }
    if (ownGroup && setpgid(0, 0) != 0) _exit(126);
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    // Descriptor 3 already, it only loses its close-on-exec flag.
    if (extraFd >= 0 && (extraFd == 3 ? fcntl(3, F_SETFD, 0) : dup2(extraFd, 3)) < 0) _exit(126);
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ <= 0 || done_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int sig) const { kill(pid_, sig); }
  // To every process of the group the child leads (ownGroup), as a
  // terminal's end sends its hang-up.
  void groupSignal(int sig) const { kill(-pid_, sig); }
  // Whether it has ended; status then holds its wait status.
  bool ended(int& status) {
    if (!done_ && waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
    status = status_;
    return done_;
  }
  // Waits for the end up to the bound; false when it is still running.
  bool waitEnd(std::chrono::milliseconds bound, int& status) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!ended(status)) {
      if (std::chrono::steady_clock::now() > until) return false;
      usleep(2000);
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = 0;
};

// The test's own environment without the variables named, for a child that
// gets its own values of them.
inline std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> names) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    bool drop = false;
    for (std::string_view name : names)
      drop = drop || (v.size() > name.size() && v.substr(0, name.size()) == name && v[name.size()] == '=');
    if (!drop) env.emplace_back(v);
  }
  return env;
}

// An X server of the test's own, which the test can end while the show runs
// on it: Xvfb picks a free display and writes its number to a pipe. It does
// not reset when its last client goes, so what a client set stays set.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& folder, const std::string& screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                 "-noreset"},
        std::vector<std::string>{"PATH=/usr/bin:/bin"}, folder, "/dev/null", folder + "/xvfb.txt", fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    pollfd in{fds[0], POLLIN, 0};
    while (poll(&in, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  // Ended as a session's end does, the server removes its socket from
  // /tmp/.X11-unix; the kill that ends a child that outlives its object
  // would leave it there.
  ~PrivateXServer() {
    int status = 0;
    if (!server_ || !server_->started() || server_->ended(status)) return;
    server_->signal(SIGTERM);
    server_->waitEnd(std::chrono::seconds(10), status);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& display() const { return display_; }  // "" when it did not start
  // Ends the server as a session's end does.
  void end() { server_->signal(SIGTERM); }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

}  // namespace quelltest
