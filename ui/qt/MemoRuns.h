#pragma once
// A very long line drawn in runs. Scintilla draws a line from the last style
// change before what is in view, and a text without styles has none: each
// repaint of a long line, the caret's blink included, walked it from its
// start. A text with such a line is therefore kept in a document with style
// bytes, cut into runs of a few KiB that alternate between two styles that
// look the same. Only the drawing changes: the text, the caret and the
// scroll positions stay as they are.

#include <Qsci/qsciscintillabase.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace dide::ui {

// A line at least this long is drawn in runs.
inline constexpr std::size_t kRunLine = std::size_t{64} << 10;
// Texts larger than this keep their plain document: a copy with style
// bytes would take three times the text's memory on the way.
inline constexpr std::size_t kRunTextLimit = std::size_t{32} << 20;

// Where the runs of `text` end: every `run` bytes or a little more, after a
// space, tab or line break, else before a CJK ideograph, so that no cut falls
// inside a word or a character that joins its neighbours.
std::vector<std::size_t> RunEnds(std::string_view text, std::size_t run = 4096);

// Puts the editor's text into a document with style bytes, in runs, when it
// has a line of kRunLine bytes or more and is no larger than kRunTextLimit.
// Called as a new text is shown, before its undo history and save point are
// set; false when memory ran out on the way (the plain document stays).
bool DrawLongLinesInRuns(QsciScintillaBase& editor);

}  // namespace dide::ui
