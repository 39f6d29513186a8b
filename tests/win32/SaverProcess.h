#pragma once
// The saver child seen from the test: kill_saver.exe (built beside the test)
// started on a folder, ready to save, and ended with TerminateProcess at the
// moment the test chooses, as the task manager or the end of a session
// would end it.

#include <string>

#include "sys/win32/Win32.h"
#include "tests/win32/KilledSaves.h"

namespace dide::wintest {

// The exit code TerminateProcess gives the child: any other code after a
// kill means that it ended on its own, by its save's end or by a crash.
constexpr DWORD kKilledExitCode = 0xD1DE;

class SaverProcess {
 public:
  // Starts the child and returns once its save is ready to run (the test
  // has failed when it is not).
  SaverProcess(SaveWay way, const std::wstring& folder, int which);
  ~SaverProcess();
  SaverProcess(const SaverProcess&) = delete;
  SaverProcess& operator=(const SaverProcess&) = delete;

  bool Ready() const { return ready_; }
  // Lets the save run to its end and returns how long it took, from the
  // moment the child said it was ready, in microseconds.
  double MicrosecondsToSave();
  // Waits `microseconds` from the moment the child said it was ready, then
  // terminates it.
  void KillAfter(double microseconds);
  // Waits for the child's end and gives its exit code.
  DWORD ExitCode();

 private:
  PROCESS_INFORMATION process_ = {};
  HANDLE ready_event_ = nullptr;
  HANDLE saved_event_ = nullptr;
  bool ready_ = false;
  LARGE_INTEGER ready_at_ = {};
};

}  // namespace dide::wintest
