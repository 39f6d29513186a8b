/*
 * Runs a test's code in a forked process and joins it to the test by two pipes, one per direction.
 * The parent and the child each close the pipe ends they don't use, then exchange length-prefixed
 * messages. Waiting reaps the process and turns its status into an exit code or a signal. The lock
 * holder builds on this: its child reports whether it got the lock, then blocks until told to
 * release.
 */
#include "tests/fault/Processes.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace dide::fault {
namespace {

// One write may take only part of the data, so this loops until all is written, retrying after an
// interrupting signal.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void Channel::Send(const std::string& message) const {
  const std::uint64_t size = message.size();
  if (!WriteAll(write_fd_, &size, sizeof size) || !WriteAll(write_fd_, message.data(), size)) {
    // The other side has gone; its end tells the test what happened.
  }
}

std::string Channel::Receive() const {
  std::uint64_t size = 0;
  // A pipe that closes before or within a message gives an empty string, the same as an empty
  // message.
  if (!ReadAll(read_fd_, &size, sizeof size))
    return std::string();
  std::string message(size, '\0');
  if (!ReadAll(read_fd_, message.data(), size))
    return std::string();
  return message;
}

void Channel::Close() {
  if (read_fd_ >= 0)
    close(read_fd_);
  if (write_fd_ >= 0)
    close(write_fd_);
  read_fd_ = write_fd_ = -1;
}

Child::Child(const std::function<int(Channel&)>& body, bool unprivileged) {
  int to_child[2];
  int to_parent[2];
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(to_parent, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("fork");
  if (pid_ == 0) {
    close(to_child[1]);
    close(to_parent[0]);
    if (unprivileged && geteuid() == 0) {
      // Groups go first: after setuid the process may no longer change them.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
        _exit(250);
    }
    Channel channel(to_child[0], to_parent[1]);
    int code = 251;
    try {
      code = body(channel);
    } catch (...) {
      code = 252;
    }
    // _exit skips the exit handlers and stdio buffers inherited from the test process.
    _exit(code);
  }
  close(to_child[0]);
  close(to_parent[1]);
  channel_ = Channel(to_parent[0], to_child[1]);
}

Child::~Child() {
  // A reaped pid may belong to another process, so only an unwaited child is killed.
  if (!waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  channel_.Close();
}

void Child::Kill(int signal) {
  kill(pid_, signal);
}

ChildEnd Child::Wait() {
  ChildEnd end;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  if (WIFEXITED(status)) {
    end.exited = true;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

LockHolder::LockHolder(const std::filesystem::path& path, int how)
    : child_([path, how](Channel& channel) {
        const int fd = open(path.c_str(), O_RDONLY);
        const bool locked = fd >= 0 && flock(fd, how) == 0;
        channel.Send(locked ? "locked" : "failed");
        channel.Receive();  // until the test lets go
        return 0;
      }) {
  if (child_.Link().Receive() != "locked")
    throw std::runtime_error("the lock holder could not lock " + path.string());
}

LockHolder::~LockHolder() {
  child_.Link().Send("release");
  // The lock goes when the child exits, so waiting ensures it is free on return.
  child_.Wait();
}

}  // namespace dide::fault
