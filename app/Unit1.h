#pragma once
// The main window's logic: where the window opens, which text the editor
// shows, and what is written back when the window closes.
// Unit1, TForm1, Memo1, MemoT, StatusBar1 and MyFunc are the names of the
// window's original design, kept so that the code reads against it.

#include <optional>

#include "app/FileOnDisk.h"
#include "app/TextFingerprint.h"
#include "sys/Path.h"
#include "text/Lines.h"
#include "ui/Form.h"

namespace dide {

class TForm1 final : public ui::FormHandlers {
 public:
  // `executable_path` is the program's own path; the two files lie beside it.
  TForm1(ui::Form& form, sys::Path executable_path);

  void FormShow() override;
  // Raises TextNotSaved when the editor's edited text could be written
  // nowhere, so that the window stays open with it; the next close with the
  // same text tries again and then ends quietly whatever comes of it.
  void FormClose() override;

  // Default bounds, then whatever the placement file holds.
  void OpenDatFile();
  // The window's bounds into the placement file.
  void SaveDatFile();

  const sys::Path& AppPath() const { return app_path_; }
  const sys::Path& DatFile() const { return dat_file_; }

 private:
  void LoadWorkingFile();
  void SaveWorkingFile();
  // The editor's text into `path` with the working file's encoding rule.
  sys::Status SaveEditorTo(const sys::Path& path) const;

  ui::Form& form_;
  sys::Path executable_path_;
  Lines memo1_lines_;
  Lines memot_lines_;
  sys::Path app_path_;
  sys::Path dat_file_;

  // Set when the show step did not bring the working file's whole content
  // into the editor although a file was there.
  bool load_fell_short_ = false;
  // What the working file was at the show step (when it was read whole or
  // was missing), and what the editor held after it.
  std::optional<FileOnDisk> shown_file_;
  std::optional<TextFingerprint> shown_text_;
  // Set once the user has been told that the text could be written nowhere,
  // with the text the editor held then.
  bool failure_shown_ = false;
  std::optional<TextFingerprint> text_at_failure_;
};

}  // namespace dide
