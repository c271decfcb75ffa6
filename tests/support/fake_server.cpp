/*
 * Runs the fake server script under node in a forked child and learns its loopback port from a
 * file the child writes. The constructor makes a private temporary folder for the port file, the
 * server log and optional empty fixtures. The destructor ends the child and removes that folder.
 * control sends one HTTP request to url() and parses the reply.
 */
#include "support/fake_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "httpc/httpc.hpp"
#include "rt/context.hpp"

namespace fake {

namespace fs = std::filesystem;

Server::Server(Options o) {
  const char* src = std::getenv("QV_SOURCE_DIR");
  // Resolves the script path from QV_SOURCE_DIR, or from the working directory when that variable
  // is unset.
  std::string server = std::string(src != nullptr ? src : ".") + "/tests/fake/server.mjs";
  char tmpl[] = "/tmp/qv-fake-XXXXXX";
  dir_ = ::mkdtemp(tmpl);
  std::string portFile = dir_ + "/port";
  // Returning here leaves pid_ at -1 and port_ at 0, so up() is false and the destructor only
  // removes the folder.
  if (!fs::exists(server) || std::system("command -v node >/dev/null 2>&1") != 0) return;
  std::vector<std::string> args = {"node", server, "--port-file", portFile};
  if (!o.Plugins) args.push_back("--no-plugins");
  if (o.EmptyFixtures) {
    fs::create_directories(dir_ + "/fixtures");
    args.insert(args.end(), {"--fixtures", dir_ + "/fixtures"});
  }
  if (!o.CertDir.empty()) {
    args.insert(args.end(), {"--tls-cert", o.CertDir + "/cert.pem", "--tls-key", o.CertDir + "/key.pem"});
  }
  // The server's output goes to a file of its own: a server outliving its
  // test must never hold the test runner's output pipes open.
  const std::string log = dir_ + "/server.log";
  // Read before fork so the child can tell whether the parent died before the death signal was
  // armed.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Dies with the test process, even when that one crashes or is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // PR_SET_PDEATHSIG only covers a parent that dies after the call; a different parent id means
    // it is already gone.
    if (::getppid() != parent) ::_exit(1);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("node", argv.data());
    ::_exit(127);
  }
  // Polls up to 400 times with 25 ms pauses, about ten seconds, until the port file yields a
  // nonzero number; a missing or unreadable file leaves port_ at 0.
  for (int i = 0; i < 400 && port_ == 0; ++i) {
    std::ifstream in(portFile);
    in >> port_;
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  tls_ = !o.CertDir.empty();
}

Server::~Server() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  fs::remove_all(dir_);
}

std::string Server::url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

nlohmann::json Server::control(const std::string& method, const std::string& path,
                               const nlohmann::json& body) const {
  httpc::Client http(httpc::Options{.insecure = true, .no_proxy = true});
  httpc::Request req{.method = method, .url = url() + path};
  if (!body.is_null()) {
    req.body = body.dump();
    req.headers.push_back({"Content-Type", "application/json"});
  }
  auto r = http.Do(rt::Context::Background(), req);
  // A failed request or an empty body gives a null JSON value.
  return r && !r->body.empty() ? nlohmann::json::parse(r->body) : nlohmann::json();
}

}  // namespace fake
