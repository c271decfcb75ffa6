// Where sign-in plugs its bearer tokens into the REST client.
//
// The root hook (and ForContext) ask BearerSource for the client's token
// source. Until the sign-in code registers its factory with SetBearerSource
// (once, in main, before parsing), there is none, and the client uses Basic
// authentication when a username is set.
#pragma once

#include <functional>
#include <string>

#include "internal/client/client.hpp"
#include "internal/config/config.hpp"

namespace kongctx {

/// Makes the token source for an auth mode ("auto", "basic", "bearer"), the
/// configuration path and the effective settings; an empty function for none.
using BearerSourceFunc =
    std::function<client::TokenSource(const std::string& authMode, const std::string& configPath,
                                      const config::Config& cfg)>;

void SetBearerSource(BearerSourceFunc f);

/// The registered factory's answer, or none.
client::TokenSource BearerSource(const std::string& authMode, const std::string& configPath,
                                 const config::Config& cfg);

}  // namespace kongctx
