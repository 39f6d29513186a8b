/*
 * Runs kill_saver.exe on a folder and either times its save or cuts it short. The constructor
 * hands the child two events through inherited handles, waits for the first and starts the clock
 * there. Both the timing and the kill count from that moment, so a measured duration can be used
 * to choose kill times. When the child did not get ready, the constructor has already failed the
 * test and those two calls do nothing. The destructor ends a child that is still running.
 */
#include "tests/win32/SaverProcess.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/win32/WinTestSupport.h"

namespace dide::wintest {
namespace {

// In milliseconds; bounds each wait, so that a stuck child fails the test instead of hanging it.
constexpr DWORD kTimeout = 60000;

// kill_saver.exe lies beside the test's own executable.
std::wstring SaverPath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  const std::size_t folder_end = path.find_last_of(L"\\/");
  return path.substr(0, folder_end + 1) + L"kill_saver.exe";
}

HANDLE InheritableEvent() {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  // Manual reset: once set it stays set, so a wait that begins after the child's signal still sees
  // it.
  return CreateEventW(&inherited, TRUE, FALSE, nullptr);
}

std::wstring Number(HANDLE handle) {
  // An inherited handle has the same value in the child, so the number alone is enough to pass it
  // on.
  return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

double MicrosecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1e6 /
         static_cast<double>(frequency.QuadPart);
}

}  // namespace

SaverProcess::SaverProcess(SaveWay way, const std::wstring& folder, int which)
    : ready_event_(InheritableEvent()), saved_event_(InheritableEvent()) {
  if (!ready_event_ || !saved_event_) {
    ADD_FAILURE() << "CreateEvent, error " << GetLastError();
    return;
  }
  const std::wstring saver = SaverPath();
  // Not const, because CreateProcessW may write to the command line it is given.
  std::wstring command = L"\"" + saver + L"\" " + NameOf(way) + L" \"" + folder + L"\" " +
                         std::to_wstring(which) + L" " + Number(ready_event_) + L" " +
                         Number(saved_event_);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessW(saver.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process_)) {
    ADD_FAILURE() << "cannot start " << Narrow(saver) << ", error " << GetLastError();
    return;
  }
  // Either the child says it is ready or it ends without saying so.
  const HANDLE either[] = {ready_event_, process_.hProcess};
  // When both are signalled the lower index wins, so a child that got ready and has already ended
  // still counts as ready.
  const DWORD woke = WaitForMultipleObjects(2, either, FALSE, kTimeout);
  // Read straight after the wait, since any delay here would shift each kill time.
  QueryPerformanceCounter(&ready_at_);
  ready_ = woke == WAIT_OBJECT_0;
  if (!ready_) {
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    ADD_FAILURE() << "the saver did not get ready (wait " << woke << ", exit code " << code << ")";
  }
}

SaverProcess::~SaverProcess() {
  if (process_.hProcess) {
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, kKilledExitCode);
      // TerminateProcess only starts the end; waiting for it lets the child's files be closed
      // before the test removes the folder.
      WaitForSingleObject(process_.hProcess, kTimeout);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  if (ready_event_)
    CloseHandle(ready_event_);
  if (saved_event_)
    CloseHandle(saved_event_);
}

double SaverProcess::MicrosecondsToSave() {
  if (!ready_)
    return 0;
  // The event comes first, so a child that saved and then exited counts as saved.
  const HANDLE either[] = {saved_event_, process_.hProcess};
  const DWORD woke = WaitForMultipleObjects(2, either, FALSE, kTimeout);
  const double taken = MicrosecondsSince(ready_at_);
  EXPECT_EQ(woke, WAIT_OBJECT_0) << "the save did not end";
  return taken;
}

void SaverProcess::KillAfter(double microseconds) {
  if (!ready_)
    return;
  // Spinning, not sleeping: Sleep counts in whole scheduler ticks, far
  // coarser than the phases of one save.
  while (MicrosecondsSince(ready_at_) < microseconds) {
  }
  // Fails with access denied once the child has already ended; its exit
  // code tells.
  TerminateProcess(process_.hProcess, kKilledExitCode);
}

DWORD SaverProcess::ExitCode() {
  if (!process_.hProcess)
    return static_cast<DWORD>(-1);
  if (WaitForSingleObject(process_.hProcess, kTimeout) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the saver did not end";
    TerminateProcess(process_.hProcess, kKilledExitCode);
    WaitForSingleObject(process_.hProcess, kTimeout);
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

}  // namespace dide::wintest
