#pragma once
// Child processes for the fault tests: a child runs the code under test (as
// the unprivileged user "nobody" where the case asks for it, which only works
// when the suite runs as root), talks with the test over a pair of pipes, and
// can be killed at any moment; a second process can hold a file locked the
// way another program would.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace dide::fault {

constexpr uid_t kNobody = 65534;

// Length-prefixed messages over two pipes, one each way.
class Channel {
 public:
  Channel() = default;
  Channel(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  void Send(const std::string& message) const;
  // Empty when the other side has gone.
  std::string Receive() const;
  void Close();

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

// How a child ended.
struct ChildEnd {
  bool exited = false;  // by _exit, with `code`
  int code = -1;
  int signal = 0;  // the signal that ended it, 0 if none
};

class Child {
 public:
  // Runs body(channel) in a new process and _exits with its result. With
  // `unprivileged` and a root test, the child first becomes "nobody".
  Child(const std::function<int(Channel&)>& body, bool unprivileged = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  Channel& Link() { return channel_; }
  void Kill(int signal);
  ChildEnd Wait();

 private:
  pid_t pid_ = -1;
  Channel channel_;
  bool waited_ = false;
};

// Another process that holds `path` open with an flock of `how` (LOCK_SH or
// LOCK_EX) until it is destroyed.
class LockHolder {
 public:
  LockHolder(const std::filesystem::path& path, int how);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  Child child_;
};

}  // namespace dide::fault
