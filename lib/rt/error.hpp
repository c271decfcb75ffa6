// Errors as values: an Error is an immutable chain of messages. Wrapping keeps
// the wrapped error so callers can test for a sentinel by identity through any
// number of layers, the way "%w" wrapping works.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace rt {

/// Extra typed data attached to an error (an HTTP status, say). Retrieve it
/// with Error::As<T>().
struct ErrorData {
  virtual ~ErrorData() = default;
};

class Error {
 public:
  /// A new error with the given text. Each call makes a distinct identity, so
  /// a namespace-scope `inline const Error kErrX = Error("...")` is a sentinel.
  explicit Error(std::string text);

  /// An error whose whole text is `text` and which wraps `cause`.
  static Error Wrapping(std::string text, Error cause);

  /// Like Wrapping, with typed data attached as well.
  template <class T>
  static Error WrappingWithData(std::string text, Error cause, T data) {
    Error e = Wrapping(std::move(text), std::move(cause));
    e.node_->data = std::make_shared<T>(std::move(data));
    return e;
  }

  /// An error carrying typed data; its text is `text`.
  template <class T>
  static Error WithData(std::string text, T data) {
    Error e(std::move(text));
    e.node_->data = std::make_shared<T>(std::move(data));
    return e;
  }

  /// The full text of the error, wrapped messages included.
  const std::string& Text() const { return node_->text; }
  const char* what() const { return node_->text.c_str(); }

  /// The wrapped error, if any.
  std::optional<Error> Unwrap() const;

  /// Whether this error or any error it wraps is `target` (same identity).
  bool Is(const Error& target) const;

  /// The first data of type T found along the chain, or null.
  template <class T>
  const T* As() const {
    for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
      if (auto* d = dynamic_cast<const T*>(n->data.get())) return d;
    }
    return nullptr;
  }

  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
    std::shared_ptr<const ErrorData> data;
  };
  explicit Error(std::shared_ptr<Node> n) : node_(std::move(n)) {}
  std::shared_ptr<Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

/// `std::unexpected(err)`, shorter at call sites.
inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
inline std::unexpected<Error> Fail(std::string text) { return std::unexpected<Error>(Error(std::move(text))); }

/// "prefix: <cause>", keeping cause for identity checks ("read config: %w").
Error Wrap(const Error& cause, std::string_view prefix);

/// fmt-formatted error text: Errorf("no context {}", Quote(name)).
template <class... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

/// fmt-formatted prefix, then ": " and the cause: Wrapf(err, "ws: dial {}", url).
template <class... Args>
Error Wrapf(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
  return Wrap(cause, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace rt

template <>
struct fmt::formatter<rt::Error> : fmt::formatter<std::string_view> {
  auto format(const rt::Error& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Text(), ctx);
  }
};
