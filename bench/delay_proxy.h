// A TCP proxy on 127.0.0.1 that stands for a slow link: every chunk of bytes is passed on
// a set number of milliseconds after it arrived, in each direction, in the order it came.
// It also counts the client's turns: each time the client sends after the server has sent
// it something, which is the number of round trips the client waited for.
//
//   DelayProxy proxy(upstreamPort, 10);   // 10 ms each way: 20 ms round trips
//   ... connect to 127.0.0.1:proxy.Port() ...
//   proxy.Turns();
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class DelayProxy {
 public:
  DelayProxy(int upstreamPort, int delayMs) : upstream_(upstreamPort), delay_(delayMs) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0) {
      ::close(listen_);
      listen_ = -1;
      return;
    }
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~DelayProxy() {
    stop_ = true;
    if (listen_ >= 0) ::shutdown(listen_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    if (listen_ >= 0) ::close(listen_);
    std::vector<std::shared_ptr<Link>> links;
    {
      std::lock_guard<std::mutex> g(mu_);
      links.swap(links_);
    }
    for (auto& l : links) l->Stop();
  }
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  bool Ok() const { return port_ > 0; }
  int Port() const { return port_; }
  long Turns() const { return turns_.load(); }
  long Connections() const { return connections_.load(); }
  void ResetCounts() {
    turns_ = 0;
    connections_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
  };
  // One direction: a reader takes bytes as they come, a writer hands them on when due.
  struct Pipe {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Chunk> queue;
    bool closed = false;
  };
  struct Link {
    int client = -1, server = -1;
    Pipe up, down;  // up: client to server
    std::atomic<bool> serverSpoke{false};
    std::vector<std::thread> threads;
    void Stop() {
      ::shutdown(client, SHUT_RDWR);
      ::shutdown(server, SHUT_RDWR);
      for (Pipe* p : {&up, &down}) {
        std::lock_guard<std::mutex> g(p->mu);
        p->closed = true;
        p->cv.notify_all();
      }
      for (auto& t : threads)
        if (t.joinable()) t.join();
      ::close(client);
      ::close(server);
    }
  };

  void AcceptLoop() {
    while (!stop_) {
      int c = ::accept(listen_, nullptr, nullptr);
      if (c < 0) {
        if (stop_) return;
        continue;
      }
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(upstream_));
      if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        ::close(c);
        continue;
      }
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ++connections_;
      auto link = std::make_shared<Link>();
      link->client = c;
      link->server = s;
      Link* l = link.get();
      l->threads.emplace_back([this, l] { Read(l->client, l->up, l, true); });
      l->threads.emplace_back([this, l] { Write(l->server, l->up, l, false); });
      l->threads.emplace_back([this, l] { Read(l->server, l->down, l, false); });
      l->threads.emplace_back([this, l] { Write(l->client, l->down, l, true); });
      std::lock_guard<std::mutex> g(mu_);
      links_.push_back(std::move(link));
    }
  }

  void Read(int fd, Pipe& p, Link* l, bool fromClient) {
    std::vector<char> buf(256 * 1024);
    while (true) {
      ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
      std::lock_guard<std::mutex> g(p.mu);
      if (n <= 0) {
        p.queue.push_back({Clock::now() + std::chrono::milliseconds(delay_), std::string()});
        p.cv.notify_all();
        return;
      }
      // The client's turn: it speaks again after the server's last answer reached it.
      if (fromClient && l->serverSpoke.exchange(false)) ++turns_;
      p.queue.push_back({Clock::now() + std::chrono::milliseconds(delay_), std::string(buf.data(), n)});
      p.cv.notify_all();
    }
  }

  void Write(int fd, Pipe& p, Link* l, bool toClient) {
    while (true) {
      Chunk c;
      {
        std::unique_lock<std::mutex> g(p.mu);
        p.cv.wait(g, [&] { return p.closed || !p.queue.empty(); });
        if (p.queue.empty()) return;
        c = std::move(p.queue.front());
        p.queue.pop_front();
      }
      std::this_thread::sleep_until(c.due);
      if (c.bytes.empty()) {
        ::shutdown(fd, SHUT_WR);
        return;
      }
      if (toClient) l->serverSpoke = true;
      size_t off = 0;
      while (off < c.bytes.size()) {
        ssize_t n = ::send(fd, c.bytes.data() + off, c.bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
      }
    }
  }

  int upstream_;
  int delay_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long> turns_{0};
  std::atomic<long> connections_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::shared_ptr<Link>> links_;
};

}  // namespace bench
