#include "ui/qt/MemoRuns.h"

#include <cstring>
#include <exception>

#include "ui/qt/ScintillaLoader.h"

namespace dide::ui {
namespace {

using Sci = QsciScintillaBase;

bool HasLineOfAtLeast(std::string_view text, std::size_t size) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const void* lf = std::memchr(text.data() + begin, '\n', text.size() - begin);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    if (end - begin >= size)
      return true;
    begin = end + 1;
  }
  return false;
}

// A lead byte of U+4000 to U+9FFF: CJK ideographs, which join no neighbour.
bool StartsIdeograph(unsigned char byte) {
  return byte >= 0xE4 && byte <= 0xE9;
}

}  // namespace

std::vector<std::size_t> RunEnds(std::string_view text, std::size_t run) {
  std::vector<std::size_t> ends;
  std::size_t begin = 0;
  while (text.size() - begin > run) {
    // The first good cut at least `run` bytes on, the first space or break
    // preferred within the next run's length.
    const std::size_t from = begin + run;
    const std::size_t until = std::min(text.size(), from + run);
    std::size_t cut = 0;
    for (std::size_t i = from; i <= until && cut == 0; ++i) {
      const char c = text[i - 1];
      if (c == ' ' || c == '\t' || c == '\n')
        cut = i;
    }
    for (std::size_t i = from; i < until && cut == 0; ++i) {
      if (StartsIdeograph(static_cast<unsigned char>(text[i])))
        cut = i;
    }
    if (cut == 0) {
      begin = until;  // no good cut here: a longer run
      continue;
    }
    if (cut == text.size())
      break;
    ends.push_back(cut);
    begin = cut;
  }
  ends.push_back(text.size());
  return ends;
}

bool DrawLongLinesInRuns(QsciScintillaBase& editor) {
  const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
  if (length <= 0 || static_cast<std::size_t>(length) > kRunTextLimit)
    return true;
  const auto* bytes =
      static_cast<const char*>(editor.SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
  const std::string_view text(bytes, static_cast<std::size_t>(length));
  if (!HasLineOfAtLeast(text, kRunLine))
    return true;
  bool copied = false;
  try {
    // A loader, so that the copy is made beside the text in view; room for
    // the whole text, so that nothing is moved once it is in.
    auto* loader = reinterpret_cast<ILoader*>(
        editor.SendScintilla(Sci::SCI_CREATELOADER, static_cast<unsigned long>(length) + 2, 0l));
    if (loader) {
      if (loader->AddData(text.data(), length) == Sci::SC_STATUS_OK) {
        void* document = loader->ConvertToDocument();
        editor.SendScintilla(Sci::SCI_SETDOCPOINTER, 0ul, document);
        editor.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0ul, document);
        copied = true;
      } else {
        loader->Release();
      }
    }
  } catch (const std::exception&) {
  }
  if (editor.SendScintilla(Sci::SCI_GETSTATUS) != Sci::SC_STATUS_OK)
    editor.SendScintilla(Sci::SCI_SETSTATUS, long{Sci::SC_STATUS_OK});
  if (!copied)
    return false;
  const auto* copy =
      static_cast<const char*>(editor.SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
  std::vector<std::size_t> ends;
  try {
    ends = RunEnds(std::string_view(copy, static_cast<std::size_t>(length)));
  } catch (const std::exception&) {
    return false;
  }
  editor.SendScintilla(Sci::SCI_STARTSTYLING, 0ul, 0l);
  std::size_t begin = 0;
  long style = 0;
  for (const std::size_t end : ends) {
    editor.SendScintilla(Sci::SCI_SETSTYLING, static_cast<unsigned long>(end - begin), style);
    style ^= 1;
    begin = end;
  }
  return true;
}

}  // namespace dide::ui
