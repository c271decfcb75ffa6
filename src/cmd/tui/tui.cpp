#include "cmd/tui/tui.hpp"

#include "internal/cli/env.hpp"

namespace tuicmd {

rt::Status Cmd::Run(const cli::Env&) const {
  return rt::Fail("the terminal UI is not built into this qv yet");
}

void Mount(cli::Node& node) {
  auto& cmd = node.Keep<Cmd>();
  node.Text("--cluster,--cluster-id", &cmd.ClusterID, {.help = "Kafka cluster ID"});
  node.Bool("--ws-insecure", &cmd.WSInsecure, {.help = "Skip TLS verification for the WebSocket connection"});
  node.Bool("--future", &cmd.Future, {.help = "", .hidden = true});
  node.Run([&cmd](const cli::Bound& b) { return cmd.Run(b.Env); });
}

}  // namespace tuicmd
