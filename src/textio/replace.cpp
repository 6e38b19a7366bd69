// Whole files put in place at once: a temporary file beside the target, then
// one rename, which the system makes atomic within a folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {
namespace {

// ENOENT or ENOTDIR: a folder in the path is missing; EACCES and the like:
// the folder may not be written; anything else: the write was refused.
[[noreturn]] void refused(int unit, int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      fail(29, unit);
    case EACCES:
    case EPERM:
    case EROFS:
      fail(9, unit);
    case ENAMETOOLONG:
      fail(43, unit);
    default:
      fail(38, unit, err);
  }
}

}  // namespace

void replace_file(int unit, std::string_view name, std::string_view bytes) {
  internal::name_unit(unit, name);
  std::string target(name);
  if (target.empty() || target.find('\0') != std::string::npos) fail(43, unit);

  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    connect(unit, name);
    write_text(unit, bytes);
    return;
  }
  if (exists) {
    if (const int other = internal::unit_holding(st.st_dev, st.st_ino, unit); other != 0) {
      fail_with_reason(30, unit, "file is in use by unit " + std::to_string(other));
    }
    // Through a link, the file it leads to is the one replaced.
    char real[PATH_MAX];
    if (::realpath(target.c_str(), real) != nullptr) target = real;
  }

  // Beside the target, so that the rename stays within one file system.
  std::string temporary = target + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) refused(unit, errno);
  int err = internal::write_fully(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  // The old file's mode, or the system's usual one for a new file; not
  // mkstemp's private one.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~mask);
  if (err == 0 && ::chmod(temporary.c_str(), mode) != 0) err = errno;
  if (err == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    refused(unit, err);
  }
}

}  // namespace textio
