/*
 * Words the failures of loading and saving as Japanese and English pairs that the window can show.
 * The notice for a file not shown in full takes its reason from WhyNotShown, and the two save
 * messages take theirs from FileList. Both helpers lead to Reason, which turns a sys::Status into
 * a phrase without a closing full stop, worded for a read or for a write. Nothing is kept between
 * calls.
 */
#include "app/Messages.h"

#include <string>

#include "util/Utf8.h"

namespace dide {
namespace {

using Kind = sys::ErrorKind;

// The program's words for a failure where it has them, then the system's.
ui::Message Reason(const sys::Status& status, bool writing) {
  // Stays empty for a kind the switch does not list, such as kIo, and so marks that only the
  // system's words are to be shown.
  ui::Message words;
  switch (status.Kind()) {
    case Kind::kAccessDenied:
      // A write can be refused by the file or by its folder, and the status does not tell which,
      // so the wording names both.
      words =
          writing
              ? ui::Message{"書き込む権限、またはそのフォルダーにファイルを作る権限がありません",
                            "you may not write it, or not create files in its folder"}
              : ui::Message{"読み取る権限がありません", "you may not read it"};
      break;
    case Kind::kReadOnly:
      words = {"読み取り専用です", "it is read-only"};
      break;
    case Kind::kSharingViolation:
      words = writing ? ui::Message{"別のプログラムが開いています", "another program holds it open"}
                      : ui::Message{"別のプログラムが書き込み用に開いています",
                                    "another program holds it open for writing"};
      break;
    case Kind::kOutOfMemory:
      words = {"メモリーが足りません", "it does not fit in the memory there is"};
      break;
    case Kind::kNoSpace:
      words = {"ディスクがいっぱいです", "the disk is full"};
      break;
    case Kind::kIsFolder:
      words = {"フォルダーです", "it is a folder"};
      break;
    case Kind::kNotRegularFile:
      words = {"通常のファイルではありません", "it is not a regular file"};
      break;
    case Kind::kShortRead:
      words = {"読み込み中に短くなりました", "it became shorter while it was read"};
      break;
    default:
      break;
  }
  const std::string system = Utf8Of(sys::SystemReason(status));
  // Each case above sets both languages, so testing one is enough. If the system says X, kReadOnly
  // gives "it is read-only (X)", while an unlisted kind gives plain X in both languages.
  if (words.english.empty())
    return {system, system};
  return {words.japanese + " (" + system + ")", words.english + " (" + system + ")"};
}

// Two lines for each failure, the path indented by two spaces and the reason by four. The list
// ends with a line break, so callers append their next sentence directly; with no failures it is
// empty.
ui::Message FileList(const std::vector<FailedWrite>& failures) {
  ui::Message list;
  for (const FailedWrite& failure : failures) {
    const std::string path = "  " + Utf8Of(failure.path) + "\n    ";
    const ui::Message reason = Reason(failure.status, true);
    list.japanese += path + reason.japanese + "\n";
    list.english += path + reason.english + "\n";
  }
  return list;
}

// `status` counts only for kNotRead and `label` only for kNotText. The caller adds the full stop,
// so no reason here ends with one.
ui::Message WhyNotShown(const Shortfall& shortfall, const std::string& label) {
  switch (shortfall.kind) {
    case Shortfall::kNotRead:
      return Reason(shortfall.status, false);
    case Shortfall::kNotText:
      return {"読み込んだエンコーディング " + label +
                  " として正しくないバイトか、NUL 文字が含まれています (NUL "
                  "文字から後は表示されません)",
              "it holds bytes that are not valid in the encoding it was read in, " + label +
                  ", or a NUL character (nothing after that is shown)"};
    case Shortfall::kOddByte:
      return {"UTF-16 のファイルですが、最後のバイトが文字の半分です (バイト数が奇数です)",
              "it is UTF-16, and its last byte is half a character (the file has an odd number "
              "of bytes)"};
    case Shortfall::kLoneSurrogate:
      return {
          "UTF-16 のファイルですが、サロゲートペアの片方だけの文字が含まれていて、保存では"
          "そのまま書き戻せません",
          "it is UTF-16 and holds half of a surrogate pair, which no save can write back as "
          "it is"};
  }
  // Reached only by a value that is none of the enumerators, since each case returns.
  return {};
}

}  // namespace

ui::Message NotShownInFullMessage(const sys::Path& path, const Shortfall& shortfall,
                                  std::u16string_view label) {
  const std::string file = Utf8Of(path);
  // Only the first candidate. The name is really chosen at close, when ".bak" may be taken and
  // ".bak.1" used, which is why the text also mentions the next free name.
  const std::string backup = Utf8Of(path + u".bak");
  const ui::Message why = WhyNotShown(shortfall, Utf8Of(label));
  // Any other kind means that bytes were read and the trouble lies in their content, so the
  // opening sentence speaks of showing instead of reading.
  const bool read = shortfall.kind != Shortfall::kNotRead;
  return {
      file + (read ? " を全部は表示できませんでした。" : " を読み込めませんでした。") + "\n" +
          why.japanese +
          "。\n\n何も入力しなければ、このファイルはそのまま残ります。入力した場合は、ウィンドウを閉"
          "じるときに元のファイルを " +
          backup +
          " (その名前が使われていれば次の空いている名前) として残してから、テキストを保存"
          "します。",
      file + (read ? " could not be shown in full:\n" : " could not be read:\n") + why.english +
          ".\n\nAs long as you type nothing, the file is left as it is. If you type, closing the "
          "window first keeps the old file as " +
          backup + " (or the next free backup name), then saves your text."};
}

ui::Message SavedElsewhereMessage(const sys::Path& path, const sys::Path& backup,
                                  const std::vector<FailedWrite>& failures) {
  const std::string file = Utf8Of(path);
  const std::string kept = Utf8Of(backup);
  // These are the failed tries on the working file. `backup` is the name the text was really saved
  // under, so unlike the notice above this message needs no "or the next free name".
  const ui::Message files = FileList(failures);
  return {"テキストを " + file + " に保存できませんでした:\n" + files.japanese + "代わりに " +
              kept + " に保存しました。" + file +
              " は元のままで、次に開いたときにはその内容が表示されます。入力したテキストは " +
              kept + " にあります。",
          "Your text could not be saved in " + file + ":\n" + files.english + "It was saved in " +
              kept + " instead. " + file +
              " keeps what it held, and that is what Dide shows the next time it opens; your text "
              "is in " +
              kept + "."};
}

ui::Message TextNotSavedMessage(const std::vector<FailedWrite>& failures) {
  // At close this holds the working file's failure and then that of the last backup name tried.
  // The closing words match SaveWorkingFile, which raises the error once for a text and lets a
  // second close with the same text through.
  const ui::Message files = FileList(failures);
  return {
      "テキストを保存できませんでした。次のファイルに書き込めません:\n" + files.japanese +
          "テキストはこのウィンドウに残っています。別の場所にコピーするか、原因を取り除いてから"
          "もう一度閉じてください。もう一度閉じたときにも保存できなければ、テキストは破棄されま"
          "す。",
      "The text could not be saved. These files could not be written:\n" + files.english +
          "The text is still in this window. Copy it elsewhere, or mend the cause and close the "
          "window again. If it still cannot be saved then, closing again discards the text."};
}

}  // namespace dide
