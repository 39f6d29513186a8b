#pragma once
// The line list's rules over a text in either form a control keeps it, UTF-16
// units or UTF-8 bytes (CR and LF are themselves in both): lines are the
// pieces between CR LF pairs, and a last line that is empty is not counted.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dide {

template <typename Unit>
constexpr bool EndsWithLineBreak(std::basic_string_view<Unit> text) {
  return text.size() >= 2 && text[text.size() - 2] == Unit{'\r'} &&
         text[text.size() - 1] == Unit{'\n'};
}

template <typename Unit>
constexpr bool EndsInsideALine(std::basic_string_view<Unit> text) {
  return !text.empty() && !EndsWithLineBreak(text);
}

// Where the next CR LF pair at or after `from` begins; npos when none does.
template <typename Unit>
constexpr std::size_t FindLineBreak(std::basic_string_view<Unit> text, std::size_t from) {
  constexpr Unit kBreak[] = {Unit{'\r'}, Unit{'\n'}};
  return text.find(std::basic_string_view<Unit>(kBreak, 2), from);
}

template <typename Unit>
constexpr std::int32_t CountLines(std::basic_string_view<Unit> text) {
  std::size_t breaks = 0;
  for (std::size_t at = FindLineBreak(text, 0); at != text.npos; at = FindLineBreak(text, at + 2))
    ++breaks;
  return static_cast<std::int32_t>(breaks + (EndsInsideALine(text) ? 1 : 0));
}

// Line i without its break; empty for i outside 0 .. CountLines(text) - 1.
template <typename Unit>
constexpr std::basic_string_view<Unit> LineOf(std::basic_string_view<Unit> text, std::int32_t i) {
  if (i < 0)
    return {};
  std::size_t start = 0;
  for (std::int32_t line = 0; line < i; ++line) {
    const std::size_t at = FindLineBreak(text, start);
    if (at == text.npos)
      return {};
    start = at + 2;
  }
  if (start >= text.size())
    return {};
  const std::size_t end = FindLineBreak(text, start);
  return text.substr(start, end == text.npos ? text.npos : end - start);
}

}  // namespace dide
