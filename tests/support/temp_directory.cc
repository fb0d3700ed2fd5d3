/*
 * Makes a uniquely named directory under the system temporary directory with mkdtemp, and removes
 * it with everything inside on destruction, ignoring errors.
 */
#include "temp_directory.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace ch {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ch-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ch
