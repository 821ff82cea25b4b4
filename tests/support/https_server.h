// A loopback HTTPS file server for tests: a test CA and a certificate for 127.0.0.1 made
// with the openssl command, and python3's file server on a free port, stopped by its
// process id.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/time_limits.h"

namespace vt::test {

// A test CA and a certificate for 127.0.0.1 made with the openssl command.
inline bool MakeCerts(const std::string& d) {
  std::string cmd =
      "cd '" + d +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
      "-subj /CN=TestCA >/dev/null 2>&1 && "
      "openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=127.0.0.1 >/dev/null 2>&1 && "
      "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
      "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
      "-extfile ext.cnf >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// python3's HTTPS file server on a free port of 127.0.0.1, stopped by its process id.
class HttpsServer {
 public:
  HttpsServer(const std::string& dir, const std::string& root) {
    std::string script = dir + "/serve.py";
    std::ofstream(script) << "import http.server, ssl, sys, os\n"
                             "root, cert, key, portfile = sys.argv[1:5]\n"
                             "class H(http.server.SimpleHTTPRequestHandler):\n"
                             "    def __init__(s, *a, **k): super().__init__(*a, directory=root, **k)\n"
                             "    def log_message(s, *a): pass\n"
                             "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
                             "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                             "ctx.load_cert_chain(cert, key)\n"
                             "srv.socket = ctx.wrap_socket(srv.socket, server_side=True)\n"
                             "open(portfile + '.tmp', 'w').write(str(srv.server_address[1]))\n"
                             "os.rename(portfile + '.tmp', portfile)\n"
                             "srv.serve_forever()\n";
    std::string portfile = dir + "/port";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("python3", "python3", script.c_str(), root.c_str(), (dir + "/srv.pem").c_str(), (dir + "/srv.key").c_str(),
             portfile.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 20 * GenerousSeconds(30) && port_ == 0; i++) {
      std::ifstream in(portfile);
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~HttpsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url(const std::string& page) const { return "https://127.0.0.1:" + std::to_string(port_) + "/" + page; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vt::test
