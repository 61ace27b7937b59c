#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace flash {

// Puts a whole file on the drive; a seam so tests can stand in a failing drive.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Returns 0 or the errno of the step that failed.
  virtual int write_file(const std::string& path, const std::vector<std::uint8_t>& data) = 0;
};

// open, write everything, fsync, close: the boot loader acts on blocks as
// they land, so the copy is done only once the data has left the page cache.
class PosixWriter : public FileWriter {
 public:
  int write_file(const std::string& path, const std::vector<std::uint8_t>& data) override;
};

// What went wrong writing to DRIVE and what to do about it.
std::string describe_write_error(int err, const std::string& drive);

}  // namespace flash
