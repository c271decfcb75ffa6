// The fake deployment (tests/fake/server.mjs) in a child process on loopback,
// for the C++ tests that talk to a real server: started by the constructor,
// ended by the destructor, steered through its control endpoints.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace fake {

struct Options {
  /// Load the server's plugins (the live channel among them).
  bool Plugins = true;
  /// Start with no fixtures instead of tests/fake/fixtures.
  bool EmptyFixtures = false;
  /// Serve TLS with cert.pem and key.pem of this folder.
  std::string CertDir;
};

class Server {
 public:
  explicit Server(Options o = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Whether the server runs (node and the server script were found).
  bool up() const { return port_ != 0; }
  int port() const { return port_; }
  /// http(s)://127.0.0.1:PORT
  std::string url() const;

  /// A control request; the reply body as JSON (null when empty or failed).
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr) const;
  void reset() const { control("POST", "/__fake/reset"); }
  void reply(const nlohmann::json& rule) const { control("POST", "/__fake/replies", rule); }
  nlohmann::json requests() const { return control("GET", "/__fake/requests"); }
  // The live channel's controls.
  void config(const nlohmann::json& o) const { control("POST", "/__chsk/config", o); }
  void push(const nlohmann::json& b) const { control("POST", "/__chsk/push", b); }
  nlohmann::json received() const { return control("GET", "/__chsk/received"); }

 private:
  std::string dir_;
  int pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace fake
