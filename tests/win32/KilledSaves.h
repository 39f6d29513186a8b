#pragma once
// What the kill test and its saver child share: the large texts saved over
// and over, the window bounds the close step writes, and the ways a save
// runs: through the file service itself (also keeping the old file as
// "VUV_TEMP.TXT.bak"), through the line list, or as the whole close step of
// the window's logic with both files.

#include <memory>
#include <string>
#include <string_view>

#include "tests/fuzz/Reference.h"

namespace dide::wintest {

enum class SaveWay { kFileService, kKeepingOld, kLineList, kClose };

// The way's name on the saver's command line.
std::wstring NameOf(SaveWay way);
bool WayFromName(std::wstring_view name, SaveWay& way);

// The two texts a way saves in turn (`which` is 0 or 1): a few MiB of lines
// of ASCII and Japanese, so that each save really encodes, and different
// everywhere from each other.
std::u16string SavedText(SaveWay way, int which);
// The window's bounds at the close step of text `which`.
reference::Bounds SavedBounds(int which);

// The files a save of `folder` writes.
std::wstring WorkingFileIn(const std::wstring& folder);
std::wstring PlacementFileIn(const std::wstring& folder);
std::wstring BackupFileIn(const std::wstring& folder);

// What each file holds once the save of text `which` has run to its end.
reference::Bytes WorkingBytes(SaveWay way, int which);
reference::Bytes PlacementBytes(int which);

// A save made ready up to its first write: the text is built and, for the
// close step, the window's logic has shown the folder's files and the user's
// text and bounds are in place. Run() is then the save alone.
class PreparedSave {
 public:
  PreparedSave(SaveWay way, const std::wstring& folder, int which);
  ~PreparedSave();
  PreparedSave(const PreparedSave&) = delete;
  PreparedSave& operator=(const PreparedSave&) = delete;

  // True when every file was written.
  bool Run();

 private:
  struct Close;

  SaveWay way_;
  std::wstring folder_;
  std::u16string text_;
  reference::Bytes body_;
  std::unique_ptr<Close> close_;
};

}  // namespace dide::wintest
