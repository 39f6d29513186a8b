#pragma once
// A text for the user in the program's two languages. Every box shows the
// user's own language first: Japanese where the user's language is
// Japanese, English otherwise (on a Western system the Japanese half may
// show as boxes where no font has its glyphs).

#include <stdexcept>
#include <string>

namespace dide::ui {

struct Message {
  std::string japanese;  // UTF-8
  std::string english;   // UTF-8
};

// Both halves, a blank line between them, the one the user reads first on
// top.
inline std::string InReadingOrder(const Message& message, bool japanese_first) {
  const std::string& first = japanese_first ? message.japanese : message.english;
  const std::string& second = japanese_first ? message.english : message.japanese;
  return first + "\n\n" + second;
}

// An error whose message the box shows in the user's order; what() holds
// it with the Japanese half first.
class MessageError : public std::runtime_error {
 public:
  explicit MessageError(Message message)
      : std::runtime_error(InReadingOrder(message, true)), message_(std::move(message)) {}
  const Message& GetMessage() const { return message_; }

 private:
  Message message_;
};

}  // namespace dide::ui
