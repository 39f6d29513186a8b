#pragma once
// The main window's logic: where the window opens, which text the editor
// shows, and what is written back when the window closes.
// Unit1, TForm1, Memo1, MemoT, StatusBar1 and MyFunc are the names of the
// window's original design, kept so that the code reads against it.

#include <optional>
#include <vector>

#include "app/FileOnDisk.h"
#include "app/Messages.h"
#include "app/journal/WindowJournal.h"
#include "sys/Path.h"
#include "text/Lines.h"
#include "ui/Form.h"

namespace dide {

class TForm1 final : public ui::FormHandlers {
 public:
  // `executable_path` is the program's own path; the two files lie beside it.
  TForm1(ui::Form& form, sys::Path executable_path);

  // Leaves a notice when the working file is there but could not be shown
  // in full.
  void FormShow() override;
  // Raises TextNotSaved when the editor's edited text could be written
  // nowhere, so that the window stays open with it; the next close with the
  // same text tries again and then ends quietly whatever comes of it. Leaves
  // a notice when the text went to a backup name instead of the working file.
  void FormClose() override;
  std::optional<ui::Message> TakeNotice() override;

  // Default bounds, then whatever the placement file holds.
  void OpenDatFile();
  // The window's bounds into the placement file.
  void SaveDatFile();

 private:
  // What lies at the working file's path at close.
  enum class OnDisk {
    kShownWhole,  // the very file the editor shows, read whole
    kMissing,     // nothing: nothing of anybody's can be written over
    kOther,       // bytes the editor does not show
  };

  void LoadWorkingFile();
  // The editor holds the text of a window that died, whose show step found
  // what `header` says.
  void TakeRecoveredText(const journal::JournalHeader& header);
  void SaveWorkingFile();
  OnDisk WhatIsAt(const sys::Path& path) const;
  // The editor's text into the working file at `path`, what lies there kept
  // first where the rules say; false, with what failed in `failures`, when
  // the text did not go in.
  bool SaveOver(const sys::Path& path, OnDisk on_disk, std::vector<FailedWrite>& failures) const;
  // UTF-8 for a file read as UTF-8, else ANSI.
  const TextEncoding& SaveEncoding() const;
  // The editor's text into `path` with the working file's encoding rule.
  sys::Status SaveEditorTo(const sys::Path& path, const sys::SaveOptions& options = {}) const;

  ui::Form& form_;
  sys::Path executable_path_;
  Lines memo1_lines_;
  Lines memot_lines_;
  sys::Path app_path_;
  sys::Path dat_file_;

  // Set when the show step did not bring the working file's whole content
  // into the editor although a file was there.
  std::optional<Shortfall> shortfall_;
  std::optional<ui::Message> notice_;
  // What the working file was at the show step (when it was read whole or
  // was missing), and what the editor held after it.
  std::optional<FileOnDisk> shown_file_;
  std::optional<TextFingerprint> shown_text_;
  // Set once the user has been told that the text could be written nowhere,
  // with the text the editor held then.
  bool failure_shown_ = false;
  std::optional<TextFingerprint> text_at_failure_;
  // Every edit of the editor, from the show step on, until a clean end.
  std::optional<journal::WindowJournal> journal_;
};

}  // namespace dide
