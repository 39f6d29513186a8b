#include "ui/win32/ErrorBox.h"

#include <string>

#include "sys/win32/Wide.h"
#include "ui/Application.h"

namespace dide::ui::win32 {
namespace {

// The program's messages are UTF-8 in std::exception::what().
std::wstring FromUtf8(const char* message) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, message, -1, nullptr, 0);
  if (length <= 0)
    return L"?";
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, message, -1, text.data(), length);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

}  // namespace

bool UserReadsJapanese() noexcept {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

void ShowCurrentError(HWND owner) noexcept {
  try {
    std::wstring message = L"Unknown error.";
    try {
      throw;
    } catch (const MessageError& error) {
      message = FromUtf8(InReadingOrder(error.GetMessage(), UserReadsJapanese()).c_str());
    } catch (const std::exception& error) {
      message = FromUtf8(error.what());
    } catch (...) {
    }
    MessageBoxW(owner, message.c_str(), sys::AsWide(kApplicationTitle), MB_OK | MB_ICONERROR);
  } catch (...) {
    // Not even the message could be made: show the box without it.
    MessageBoxW(owner, L"", sys::AsWide(kApplicationTitle), MB_OK | MB_ICONERROR);
  }
}

void ShowNotice(HWND owner, const Message& message) noexcept {
  try {
    const std::wstring text = FromUtf8(InReadingOrder(message, UserReadsJapanese()).c_str());
    MessageBoxW(owner, text.c_str(), sys::AsWide(kApplicationTitle), MB_OK | MB_ICONWARNING);
  } catch (...) {
    MessageBoxW(owner, L"", sys::AsWide(kApplicationTitle), MB_OK | MB_ICONWARNING);
  }
}

}  // namespace dide::ui::win32
