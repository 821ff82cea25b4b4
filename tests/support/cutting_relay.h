// A TCP relay on 127.0.0.1 between a client and a loopback server that, once it has passed
// a set number of bytes from the server to the client, either cuts every connection and
// from then on refuses new ones (the server stopped), or holds them: it passes nothing more
// from the server, so the client waits in the middle of its exchange until the test acts.
// Either happens at a known point of the conversation, however fast or slow the machine
// is. It knows nothing of the protocol spoken through it.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace vt::test {

class CuttingRelay {
 public:
  enum class Mode { Cut, Hold };
  // Relays to 127.0.0.1:targetPort; cuts (or holds) after cutAfter bytes of server replies
  // in all.
  CuttingRelay(int targetPort, std::size_t cutAfter, Mode mode = Mode::Cut)
      : target_(targetPort), cutAfter_(cutAfter), mode_(mode) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
      return;
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }
  ~CuttingRelay() {
    if (thread_.joinable()) {
      char c = 'x';
      (void)!::write(wake_[1], &c, 1);
      thread_.join();
    }
    for (int fd : {listen_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  // The port clients connect to (0 when the relay could not listen).
  int port() const { return port_; }
  // True once the cut has happened (Mode::Cut).
  bool Cut() const { return cut_; }
  // True once the relay holds the conversation (Mode::Hold).
  bool Held() const { return held_; }
  // Server bytes passed to clients so far.
  std::size_t Passed() const { return passed_; }
  // Connections accepted (before the cut).
  int Connections() const { return connections_; }

 private:
  struct Pair {
    int client = -1, server = -1;
  };

  static bool SendAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
      ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  int Connect() const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(target_));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }

  static void Close(Pair& p) {
    for (int* fd : {&p.client, &p.server})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }

  // Closes every connection and the listening socket: the server is gone.
  void CutAll(std::vector<Pair>& pairs) {
    for (Pair& p : pairs) Close(p);
    pairs.clear();
    ::close(listen_);
    listen_ = -1;
    cut_ = true;
  }

  void Run() {
    std::vector<Pair> pairs;
    std::vector<char> buf(64 * 1024);
    for (;;) {
      std::vector<pollfd> fds;
      fds.push_back({wake_[0], POLLIN, 0});
      if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
      for (const Pair& p : pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, static_cast<short>(held_ ? 0 : POLLIN), 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) break;
      std::size_t at = 1;
      if (listen_ >= 0) {
        if (fds[at].revents & POLLIN) {
          int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
          if (c >= 0) {
            int s = Connect();
            if (s < 0) {
              ::close(c);
            } else {
              pairs.push_back({c, s});
              ++connections_;
            }
          }
        }
        ++at;
      }
      const std::size_t polled = (fds.size() - at) / 2;
      for (std::size_t i = 0; i < polled && !cut_; ++i) {
        Pair& p = pairs[i];
        const pollfd& fc = fds[at + 2 * i];
        const pollfd& fs = fds[at + 2 * i + 1];
        bool closed = false;
        if (fc.revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = ::recv(p.client, buf.data(), buf.size(), 0);
          closed = n <= 0 || !SendAll(p.server, buf.data(), static_cast<std::size_t>(n));
        }
        if (!closed && held_ && (fs.revents & (POLLHUP | POLLERR))) closed = true;
        if (!closed && !held_ && (fs.revents & (POLLIN | POLLHUP | POLLERR))) {
          ssize_t n = ::recv(p.server, buf.data(), buf.size(), 0);
          if (n <= 0) {
            closed = true;
          } else {
            std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), cutAfter_ - passed_);
            if (take > 0 && !SendAll(p.client, buf.data(), take)) closed = true;
            passed_ += take;
            if (passed_ >= cutAfter_) {
              if (mode_ == Mode::Hold) {
                held_ = true;
              } else {
                CutAll(pairs);
                break;
              }
            }
          }
        }
        if (closed) Close(p);
      }
      if (!cut_)
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.client < 0; }),
                    pairs.end());
    }
    for (Pair& p : pairs) Close(p);
  }

  int target_;
  std::size_t cutAfter_;
  Mode mode_;
  int listen_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> cut_{false};
  std::atomic<bool> held_{false};
  std::atomic<std::size_t> passed_{0};
  std::atomic<int> connections_{0};
};

}  // namespace vt::test
