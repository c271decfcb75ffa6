#include "cmd/tui/cmd.hpp"

#include "internal/kongctx/env.hpp"

namespace tuicmd {

rt::Status Cmd::Run(const kongctx::Env&) const {
  return rt::Fail("the terminal UI is not built into this qv yet");
}

void Mount(kongctx::Node& node) {
  auto& cmd = node.Keep<Cmd>();
  node.Text("--cluster,--cluster-id", &cmd.ClusterID, {.help = "Kafka cluster ID"});
  node.Bool("--ws-insecure", &cmd.WSInsecure, {.help = "Skip TLS verification for the WebSocket connection"});
  node.Bool("--future", &cmd.Future, {.help = "", .hidden = true});
  node.Run([&cmd](const kongctx::Bound& b) { return cmd.Run(b.Env); });
}

}  // namespace tuicmd
