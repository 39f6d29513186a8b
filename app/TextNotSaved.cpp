/*
 * Builds one text, Japanese first and English after a blank line, that names the files that could
 * not be written, for the TextNotSaved error to carry.
 */
#include "app/TextNotSaved.h"

#include "util/Utf8.h"

namespace dide {
namespace {

// The reasons are the system's words alone, without the program's own.
std::string FileList(const std::vector<FailedWrite>& failures) {
  std::string list;
  for (const FailedWrite& failure : failures)
    list +=
        "  " + Utf8Of(failure.path) + "\n    " + Utf8Of(sys::SystemReason(failure.status)) + "\n";
  return list;
}

}  // namespace

std::string TextNotSavedMessage(const std::vector<FailedWrite>& failures) {
  // Built once and used in both halves, so the same reasons stand under either language.
  const std::string files = FileList(failures);
  return "テキストを保存できませんでした。次のファイルに書き込めません:\n" + files +
         "テキストはこのウィンドウに残っています。別の場所にコピーするか、原因を取り除いてから"
         "もう一度閉じてください。もう一度閉じたときにも保存できなければ、テキストは破棄されます。"
         "\n"
         "\n"
         "The text could not be saved. These files could not be written:\n" +
         files +
         "The text is still in this window. Copy it elsewhere, or mend the cause and close the "
         "window again. If it still cannot be saved then, closing again discards the text.";
}

TextNotSaved::TextNotSaved(const std::vector<FailedWrite>& failures)
    : std::runtime_error(TextNotSavedMessage(failures)) {}

}  // namespace dide
