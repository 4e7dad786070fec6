// The way back to a caller that waits for exactly one answer.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "base/json.h"

namespace orvi {

struct Answer {
  enum class Kind { Value, Binary, Error };

  static Answer value(const Json& value) { return {Kind::Value, json_text(value)}; }
  static Answer binary(std::string bytes) { return {Kind::Binary, std::move(bytes)}; }
  static Answer error(const Json& error) { return {Kind::Error, json_text(error)}; }

  Kind kind;
  std::string payload;      // JSON text, or the bytes of a binary answer
  bool is_gzipped = false;  // a value's JSON text, gzipped (compression.h)
};

// A Reply that is dropped unanswered answers with an error text, so no call stays open.
class Reply {
 public:
  explicit Reply(std::function<void(Answer)> deliver) : deliver_(std::move(deliver)) {}
  Reply(Reply&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}
  ~Reply() {
    if (deliver_) send(Answer::error("the command ended without an answer"));
  }

  // Only the first answer counts.
  void send(Answer answer) {
    if (const auto deliver = std::exchange(deliver_, nullptr)) deliver(std::move(answer));
  }

 private:
  std::function<void(Answer)> deliver_;
};

}  // namespace orvi
