#pragma once
// The main window's logic: where the window opens, which text the editor
// shows, and what is written back when the window closes.

#include "sys/Path.h"
#include "text/Lines.h"
#include "ui/Form.h"

namespace dide {

class TForm1 final : public ui::FormHandlers {
 public:
  // `executable_path` is the program's own path; the two files lie beside it.
  TForm1(ui::Form& form, sys::Path executable_path);

  void FormShow() override;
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

  ui::Form& form_;
  sys::Path executable_path_;
  Lines memo1_lines_;
  Lines memot_lines_;
  sys::Path app_path_;
  sys::Path dat_file_;

  // Set when the show step did not bring the working file's whole content
  // into the editor although a file was there; `shown_text_` is then what
  // the editor held after the show step.
  bool load_fell_short_ = false;
  std::u16string shown_text_;
};

}  // namespace dide
