/*
 * Holds the single registered token-source factory in a function-local static. SetBearerSource
 * sets it and BearerSource consults it.
 */
#include "internal/kongctx/bearer.hpp"

namespace kongctx {
namespace {
BearerSourceFunc& factory() {
  static BearerSourceFunc f;
  return f;
}
}  // namespace

void SetBearerSource(BearerSourceFunc f) { factory() = std::move(f); }

client::TokenSource BearerSource(const std::string& authMode, const std::string& configPath,
                                 const config::Config& cfg) {
  // With no factory registered yet, the result is an empty token source.
  if (!factory()) return {};
  return factory()(authMode, configPath, cfg);
}

}  // namespace kongctx
