/*
 * Reads the reply to a mutation sent over the live channel, which is a two-element vector of the
 * echoed request and its outcome. mutationResult sorts the outcome map by its :type keyword, and a
 * non-nil :data :error becomes an error wrapping ErrMutationFailed. mutationInstanceID digs the
 * request's :mutation/instance-id out of the echoed half. Both answer any unexpected shape with a
 * failure or nullopt.
 */
#include "internal/ws/mutation.hpp"

namespace ws {

const rt::Error ErrMutationFailed("ws: mutation failed");

rt::Result<MutationResult> mutationResult(const transit::Value& payload) {
  if (!payload.IsVector() || payload.size() != 2) {
    return rt::Fail(rt::Error::Wrapping(ErrMutationFailed.Text() + ": malformed reply", ErrMutationFailed));
  }
  const transit::Value& outcome = payload.Items()[1];
  std::string_view type;
  transit::Value data;
  // An outcome that is not a map, such as a bare string, leaves type empty and data nil, and so
  // counts as a plain success with neither flag set.
  if (outcome.IsMap()) {
    if (const auto* t = outcome.FindKeyword("type"); t != nullptr && t->IsKeyword()) type = t->Text();
    if (const auto* d = outcome.FindKeyword("data"); d != nullptr && d->IsMap()) data = *d;
  }
  const transit::Value* failure = data.IsMap() ? data.FindKeyword("error") : nullptr;
  // The flags are set only on this path, so a staged reply that carries an error is a failure.
  if (failure == nullptr || failure->IsNil()) {
    return MutationResult{.Staged = type == "mutation/staged",
                          .Scheduled = type == "mutation/scheduled-mutation",
                          .Data = data};
  }
  std::string message;
  // A non-empty string message wins; otherwise a keyword or string error gives its text, and any
  // other error value is written out whole.
  if (const auto* m = data.FindKeyword("error/message"); m != nullptr && m->IsString() && !m->Text().empty()) {
    message = std::string(m->Text());
  } else if (failure->IsKeyword() || failure->IsString()) {
    message = std::string(failure->Text());
  } else {
    message = transit::ToString(*failure);
  }
  return rt::Fail(rt::Error::Wrapping(ErrMutationFailed.Text() + ": " + message, ErrMutationFailed));
}

std::optional<std::string> mutationInstanceID(const transit::Value& payload) {
  if (!payload.IsVector() || payload.size() != 2) return std::nullopt;
  const transit::Value& sent = payload.Items()[0];
  if (!sent.IsVector() || sent.size() != 2) return std::nullopt;
  const transit::Value& body = sent.Items()[1];
  if (!body.IsMap()) return std::nullopt;
  const auto* rctx = body.FindKeyword("request/ctx");
  if (rctx == nullptr || !rctx->IsMap()) return std::nullopt;
  const auto* id = rctx->FindKeyword("mutation/instance-id");
  if (id == nullptr || !id->IsString() || id->Text().empty()) return std::nullopt;
  return std::string(id->Text());
}

}  // namespace ws
