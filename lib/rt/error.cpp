/*
 * Builds and walks the node chains behind Error. Each constructor allocates a fresh node, so an
 * error's identity is its node's address. Wrapping links a new node to the cause's node without
 * copying it.
 */
#include "rt/error.hpp"

namespace rt {

Error::Error(std::string text) : node_(std::make_shared<Node>()) { node_->text = std::move(text); }

Error Error::Wrapping(std::string text, Error cause) {
  auto n = std::make_shared<Node>();
  n->text = std::move(text);
  n->cause = std::move(cause.node_);
  return Error(std::move(n));
}

std::optional<Error> Error::Unwrap() const {
  if (!node_->cause) return std::nullopt;
  return Error(std::const_pointer_cast<Node>(node_->cause));
}

// Compares node addresses, not text, following each cause link until the chain ends.
bool Error::Is(const Error& target) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

Error Wrap(const Error& cause, std::string_view prefix) {
  std::string text;
  // The new text already holds the cause's full text, so Text() never walks the chain.
  text.reserve(prefix.size() + 2 + cause.Text().size());
  text.append(prefix).append(": ").append(cause.Text());
  return Error::Wrapping(std::move(text), cause);
}

}  // namespace rt
