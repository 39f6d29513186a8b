#pragma once
// A file's access control list as text, for tests on Linux.

#include <acl/libacl.h>
#include <sys/acl.h>

#include <filesystem>
#include <string>

namespace dide::test {

// The entries of the file's access control list, separated by commas.
inline std::string AclText(const std::filesystem::path& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  char* words = acl_to_any_text(acl, nullptr, ',', 0);
  std::string result = words ? words : "";
  acl_free(words);
  acl_free(acl);
  return result;
}

}  // namespace dide::test
