// A temporary directory per test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace Corvane::Testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `contents` to a file under the directory and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& contents) const;
  // Returns the whole file, or an empty string when it cannot be read.
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace Corvane::Testing
