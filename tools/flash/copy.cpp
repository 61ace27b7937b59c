#include "copy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace flash {

int PosixWriter::write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

std::string describe_write_error(int err, const std::string& drive) {
  std::string what = "cannot write to " + drive + ": " + std::strerror(err);
  switch (err) {
    case ENOSPC:
      return what + "; the drive is full: is it really the board's boot drive, and is the image "
                    "small enough for its flash?";
    case EROFS:
    case EACCES:
    case EPERM:
      return what + "; the drive is read-only for you: remount it writable or check its "
                    "permissions, then try again";
    default:
      return what + "; unplug the board, hold BOOT while plugging it in, and try again";
  }
}

}  // namespace flash
