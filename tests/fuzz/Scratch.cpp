/*
 * Gives the fuzz process one folder of its own and does plain file work directly beneath it. The
 * first call of Get builds the static object, whose constructor makes the folder; its destructor
 * deletes it at a normal exit. A folder that cannot be made, or a write or read that fails, aborts
 * the process, so it is not mistaken for a result of the program.
 */
#include "tests/fuzz/Scratch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dide::test {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "scratch folder: %s\n", what.c_str());
  std::abort();
}

}  // namespace

Scratch& Scratch::Get() {
  static Scratch scratch;
  return scratch;
}

Scratch::Scratch() {
  // tools/run-fuzz names a folder of its own, so that what a crashed run
  // leaves behind is removed with it.
  const char* base = std::getenv("DIDE_FUZZ_SCRATCH");
  if (!base || !*base)
    base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, and it then
  // holds the real name.
  std::string pattern = std::string(base) + "/dide-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()))
    Fail("cannot create a folder under " + std::string(base));
  folder_ = pattern;
}

Scratch::~Scratch() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

sys::Path Scratch::PathOf(const std::string& name) const {
  const std::string path = folder_ + "/" + name;  // ASCII only
  return sys::Path(path.begin(), path.end());
}

void Scratch::Write(const std::string& name, const reference::Bytes& bytes) const {
  std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    Fail("cannot write " + name);
}

std::optional<reference::Bytes> Scratch::Read(const std::string& name) const {
  // Opened at its end, so that tellg gives the size.
  std::ifstream in(folder_ + "/" + name, std::ios::binary | std::ios::ate);
  if (!in)
    return std::nullopt;
  reference::Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in)
    Fail("cannot read " + name);
  return bytes;
}

std::vector<std::string> Scratch::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void Scratch::Empty() const {
  for (const auto& entry : fs::directory_iterator(folder_))
    fs::remove_all(entry.path());
}

}  // namespace dide::test
