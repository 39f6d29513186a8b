// The stopwatch of the benchmark under Wine: a Win32 program that runs in
// the same Wine prefix as the editor it measures, starts it, and measures it
// from outside the same way whatever editor it is. X tools cannot tell which
// X window belongs to which Windows process; the system's own window list
// can, by process id.
//
//   e2e_wine_probe [--cwd DIR] [--quiet SECONDS] [--timeout SECONDS]
//                  [--forget-key HKCU-SUBKEY] -- PROGRAM [ARGS...]
//
// Prints key=value lines:
//   pid      the editor's process id
//   acp      the ANSI code page the editor starts with (the probe's own)
//   visible  seconds from just before CreateProcess to the editor's main
//            window (top-level, unowned, with a caption) being visible
//   idle     seconds from the start to the moment the process's CPU time
//            stops growing after that (loaded and laid out); it must then
//            stay quiet for --quiet seconds (less than 2% of one processor)
//   cpu      the process's CPU seconds (all threads) up to idle
//   peak_kib its peak working set at idle
//   text_chars  the length (UTF-16 units) of the text in its visible EDIT
//            control then
//   close    seconds from the close request (WM_CLOSE to the main window)
//            to the exit
//   close_peak_kib  the peak working set up to the exit
//   exit     the exit code
//   dialog   the caption and text of a window the editor showed besides its
//            main window (it asks something, or reports an error)
//   spent    when a step did not end: the CPU time and peak working set the
//            editor had used by then
// A step that does not end within --timeout is reported as "timeout" (a
// step that ends in a dialog as "dialog"), and the editor is ended.
// --forget-key deletes a key under HKEY_CURRENT_USER before the start, so
// that every run begins without what an earlier one remembered.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty())
    return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

void Print(const char* key, const std::string& value) {
  std::printf("%s=%s\n", key, value.c_str());
  std::fflush(stdout);
}

void PrintSeconds(const char* key, double seconds) {
  std::printf("%s=%.4f\n", key, seconds);
  std::fflush(stdout);
}

// The head of a process's entry in the system's process list, as the
// documentation of NtQuerySystemInformation (SystemProcessInformation) lays
// it out. GetProcessTimes does not give another process's CPU time under
// Wine; this list does.
struct ProcessEntry {
  ULONG next_entry_offset;
  ULONG number_of_threads;
  LARGE_INTEGER working_set_private_size;
  ULONG hard_fault_count;
  ULONG number_of_threads_high_watermark;
  ULONGLONG cycle_time;
  LARGE_INTEGER create_time;
  LARGE_INTEGER user_time;
  LARGE_INTEGER kernel_time;
  USHORT image_name_length;
  USHORT image_name_maximum_length;
  PWSTR image_name_buffer;
  LONG base_priority;
  HANDLE unique_process_id;
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemProcessInformation = 5;

// The CPU seconds (user and kernel, all threads) of process `id`; nothing
// when it is not in the list (it has ended).
std::optional<double> CpuSeconds(DWORD id) {
  static const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  static std::vector<char> buffer(1 << 20);
  ULONG needed = 0;
  LONG status;
  while ((status = query(kSystemProcessInformation, buffer.data(),
                         static_cast<ULONG>(buffer.size()), &needed)) != 0) {
    if (buffer.size() > (64u << 20))
      return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  for (std::size_t at = 0;;) {
    const auto* entry = reinterpret_cast<const ProcessEntry*>(buffer.data() + at);
    if (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry->unique_process_id)) == id)
      return static_cast<double>(entry->user_time.QuadPart + entry->kernel_time.QuadPart) / 1e7;
    if (!entry->next_entry_offset)
      return std::nullopt;
    at += entry->next_entry_offset;
  }
}

long PeakKib(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(process, &counters, sizeof counters))
    return -1;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

struct Search {
  DWORD process_id;
  HWND main;   // the main window, when found
  HWND other;  // a visible top-level window of the process besides it
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id || !IsWindowVisible(window))
    return TRUE;
  const bool is_main = !GetWindow(window, GW_OWNER) &&
                       (GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  if (is_main && !search->main)
    search->main = window;
  else if (window != search->main && !search->other)
    search->other = window;
  return TRUE;
}

Search Windows(DWORD process_id, HWND main) {
  Search search = {process_id, main, nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search;
}

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, &ignored);
  return text;
}

BOOL CALLBACK FindVisibleEdit(HWND child, LPARAM data) {
  wchar_t kind[32] = {};
  GetClassNameW(child, kind, 32);
  if (_wcsicmp(kind, L"Edit") != 0 || !IsWindowVisible(child))
    return TRUE;
  *reinterpret_cast<HWND*>(data) = child;
  return FALSE;
}

// The length of the text in the window's visible EDIT control (both
// editors show their text in one): what "loaded" has put there. -1 when
// there is none.
long TextLength(HWND window) {
  HWND edit = nullptr;
  EnumChildWindows(window, FindVisibleEdit, reinterpret_cast<LPARAM>(&edit));
  DWORD_PTR length = 0;
  if (!edit || !SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length))
    return -1;
  return static_cast<long>(length);
}

BOOL CALLBACK CollectText(HWND child, LPARAM data) {
  auto* text = reinterpret_cast<std::wstring*>(data);
  const std::wstring piece = TextOf(child);
  if (!piece.empty())
    *text += (text->empty() ? L"" : L" | ") + piece;
  return TRUE;
}

// A dialog's caption and the texts of its controls, on one line.
std::string Describe(HWND dialog) {
  std::wstring text = TextOf(dialog);
  EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&text));
  for (wchar_t& c : text) {
    if (c == L'\r' || c == L'\n' || c == L'\t')
      c = L' ';
  }
  return Utf8(text);
}

std::wstring Quoted(const std::wstring& arg) {
  return L"\"" + arg + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring cwd;
  std::wstring forget_key;
  double quiet = 2.0;
  double timeout = 120;
  int i = 1;
  for (; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--cwd" && i + 1 < argc) {
      cwd = argv[++i];
    } else if (arg == L"--quiet" && i + 1 < argc) {
      quiet = _wtof(argv[++i]);
    } else if (arg == L"--timeout" && i + 1 < argc) {
      timeout = _wtof(argv[++i]);
    } else if (arg == L"--forget-key" && i + 1 < argc) {
      forget_key = argv[++i];
    } else if (arg == L"--") {
      ++i;
      break;
    } else {
      std::fprintf(stderr, "e2e_wine_probe: unknown option %s\n", Utf8(arg).c_str());
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr,
                 "usage: e2e_wine_probe [--cwd DIR] [--quiet S] [--timeout S] "
                 "[--forget-key KEY] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  if (!forget_key.empty())
    RegDeleteTreeW(HKEY_CURRENT_USER, forget_key.c_str());

  std::wstring command = Quoted(argv[i]);
  for (int k = i + 1; k < argc; ++k)
    command += L" " + Quoted(argv[k]);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  CpuSeconds(0);  // the first query sets up what later ones reuse
  const double start = Now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &startup, &process)) {
    std::fprintf(stderr, "e2e_wine_probe: cannot start %s (error %lu)\n", Utf8(command).c_str(),
                 GetLastError());
    Print("visible", "failed");
    return 1;
  }
  std::printf("pid=%lu\nacp=%u\n", process.dwProcessId, GetACP());
  std::fflush(stdout);

  auto exited = [&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; };
  auto report_exit = [&] {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit=%lu\n", code);
    std::fflush(stdout);
  };
  auto give_up = [&](const char* step, const char* why) {
    Print(step, why);
    // How far it got: what it had spent when it was ended.
    std::printf("spent=%.2f s of CPU, peak working set %ld KiB\n",
                CpuSeconds(process.dwProcessId).value_or(-1), PeakKib(process.hProcess));
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
    report_exit();
    return 1;
  };
  auto check_dialog = [&](HWND main) {
    const Search found = Windows(process.dwProcessId, main);
    if (!found.other)
      return false;
    Print("dialog", Describe(found.other));
    return true;
  };

  // Visible: the window list polled every five milliseconds (each look is
  // a round trip to the Wine server, which the editor needs too).
  HWND window = nullptr;
  while (!(window = Windows(process.dwProcessId, nullptr).main)) {
    if (exited()) {
      Print("visible", "exited");
      report_exit();
      return 1;
    }
    if (Now() - start > timeout)
      return give_up("visible", "timeout");
    Sleep(5);
  }
  const double visible = Now();
  PrintSeconds("visible", visible - start);

  // Idle: the last moment the process ran more than 10% of a processor over
  // a 50 ms interval, once `quiet` seconds have followed it with less than
  // 2% in all. (Wine counts CPU time in the kernel's clock ticks.)
  constexpr double kInterval = 0.05;
  double busy_until = visible;
  double cpu_at_busy = CpuSeconds(process.dwProcessId).value_or(0);
  double previous = cpu_at_busy;
  for (;;) {
    Sleep(static_cast<DWORD>(kInterval * 1000));
    const double now = Now();
    const std::optional<double> cpu = CpuSeconds(process.dwProcessId);
    if (!cpu || exited())
      return give_up("idle", "exited");
    if (*cpu - previous > 0.1 * kInterval) {
      busy_until = now;
      cpu_at_busy = *cpu;
    }
    previous = *cpu;
    if (now - busy_until >= quiet && *cpu - cpu_at_busy < 0.02 * quiet)
      break;
    if (now - start > timeout)
      return give_up("idle", "timeout");
  }
  PrintSeconds("idle", busy_until - start);
  PrintSeconds("cpu", cpu_at_busy);
  std::printf("peak_kib=%ld\n", PeakKib(process.hProcess));
  std::fflush(stdout);
  if (check_dialog(window))
    return give_up("close", "dialog");
  std::printf("text_chars=%ld\n", TextLength(window));
  std::fflush(stdout);

  // Close: the request, then the exit, watching the peak and for a dialog
  // on the way.
  long close_peak = PeakKib(process.hProcess);
  const double asked = Now();
  PostMessageW(window, WM_CLOSE, 0, 0);
  int looks = 0;
  while (WaitForSingleObject(process.hProcess, 1) != WAIT_OBJECT_0) {
    const long peak = PeakKib(process.hProcess);
    if (peak > close_peak)
      close_peak = peak;
    // A question stops the close; look for one now and then, not so often
    // that the looks hold up the close.
    if (++looks % 50 == 0 && Now() - asked > 0.5 && check_dialog(window))
      return give_up("close", "dialog");
    if (Now() - asked > timeout)
      return give_up("close", "timeout");
  }
  PrintSeconds("close", Now() - asked);
  std::printf("close_peak_kib=%ld\n", close_peak);
  report_exit();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
