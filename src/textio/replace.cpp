// Whole files put in place at once. The target is opened and locked when the
// run starts; the new file is written to a temporary file of no name in the
// target's folder and named there only once every unit has closed without
// error, then renamed over the target, which the system makes atomic.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {
namespace {

// Written in pieces this large, so that an interrupt is seen between them.
constexpr std::size_t kPiece = 1 << 20;

struct Replacement {
  int unit;
  bool reserved = false;
  bool special = false;      // no regular file: connected and written as a unit
  int dir = -1;              // the target's folder
  std::string base{};        // the target's name in it
  int target = -1;           // the target, open and locked for the run
  bool placeholder = false;  // made empty by this run, to go if the run fails
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  int write_refusal = 0;    // the old file refuses writing: the new one is refused
  int temp = -1;            // the new file, once begun
  std::string temp_name{};  // its name in the folder, once it has one
};

// Fixed room, so that a failure takes no memory.
Replacement table[kMostDeclaredUnits] = {};
std::size_t whole = 0;

std::span<Replacement> replacements() {
  return std::span(table, whole);
}

Replacement& of(int unit) {
  for (Replacement& r : replacements()) {
    if (r.unit == unit) return r;
  }
  std::abort();  // only the units written whole come here
}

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
    case EINVAL:
      fail(43, unit);
    default:
      fail(38, unit, err);
  }
}

int above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int err = errno;
  ::close(fd);
  errno = err;
  return moved;
}

// The target as the system's own open finds it, links followed with the
// kernel's protections; made empty when missing.
int open_target(const std::string& name, Replacement& r) {
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY;
  for (;;) {
    int fd = ::open(name.c_str(), O_RDWR | kFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      const int why = errno;
      fd = ::open(name.c_str(), O_RDONLY | kFlags);
      if (fd >= 0) r.write_refusal = why;
    }
    if (fd >= 0 || errno != ENOENT) return above_standard_streams(fd);
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd >= 0) {
      r.placeholder = true;
      return above_standard_streams(fd);
    }
    if (errno != EEXIST) return -1;
    // A link to a missing file: created where it leads, as any open would.
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    if (fd >= 0 || errno != ENOENT) {
      r.placeholder = fd >= 0;
      return above_standard_streams(fd);
    }
  }
}

// The folder and name of the file that fd holds, as the system found it.
bool find_place(int fd, const std::string& name, Replacement& r) {
  std::string path(PATH_MAX, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  struct stat named {};
  if (n > 0 && static_cast<std::size_t>(n) < path.size()) {
    path.resize(static_cast<std::size_t>(n));
  } else if (::lstat(name.c_str(), &named) == 0 && !S_ISLNK(named.st_mode)) {
    path = name;  // no /proc: the name itself holds the file
  } else {
    return false;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  r.base = slash == std::string::npos ? path : path.substr(slash + 1);
  r.dir = above_standard_streams(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat there {};
  return r.dir >= 0 && ::fstatat(r.dir, r.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         there.st_dev == r.dev && there.st_ino == r.ino;
}

std::string short_name() {
  static std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                                 static_cast<unsigned>(::time(nullptr)));
  return ".drawdown-" + std::to_string(random() % 100000000);
}

// Unnamed where the file system allows it, so that a run killed before the
// end leaves nothing behind; else under a short name of its own.
int make_temporary(Replacement& r) {
  int fd = ::openat(r.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return above_standard_streams(fd);
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return -1;
  for (;;) {
    std::string name = short_name();
    fd = ::openat(r.dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      r.temp_name = std::move(name);
      return above_standard_streams(fd);
    }
    if (errno != EEXIST) return -1;
  }
}

// Gives the unnamed temporary file a name in the target's folder.
int name_temporary(Replacement& r) {
  if (!r.temp_name.empty()) return 0;
  const std::string self = "/proc/self/fd/" + std::to_string(r.temp);
  for (;;) {
    std::string name = short_name();
    int done = ::linkat(AT_FDCWD, self.c_str(), r.dir, name.c_str(), AT_SYMLINK_FOLLOW);
    if (done != 0 && errno != EEXIST) {
      done = ::linkat(r.temp, "", r.dir, name.c_str(), AT_EMPTY_PATH);
    }
    if (done == 0) {
      r.temp_name = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
}

void begin(int unit, std::string_view name) {
  Replacement& r = of(unit);
  if (!r.reserved) reserve_file(unit, name);
  if (r.special) {
    connect(unit, name);
    return;
  }
  poll_interrupt();
  if (r.temp >= 0) return;
  if (r.write_refusal != 0) fail(38, unit, r.write_refusal);
  r.temp = make_temporary(r);
  if (r.temp < 0) refused(unit, errno);
  // On the descriptor: a name could be swapped for a link by then.
  if (::fchmod(r.temp, r.mode) != 0) fail(38, unit, errno);
}

void forget(Replacement& r) {
  for (int* fd : {&r.temp, &r.target, &r.dir}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  r = Replacement{r.unit};
}

}  // namespace

void reserve_file(int unit, std::string_view name) {
  Replacement& r = of(unit);
  if (r.reserved) return;
  internal::name_unit(unit, name);
  const std::string target(name);
  if (target.empty() || target.find('\0') != std::string::npos) fail(43, unit);
  r.reserved = true;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    r.special = true;
    return;
  }
  const int fd = open_target(target, r);
  if (fd < 0) {
    const int err = errno;
    r.placeholder = false;
    refused(unit, err);
  }
  r.target = fd;
  if (::fstat(fd, &st) != 0) fail(30, unit, errno);
  r.dev = st.st_dev;
  r.ino = st.st_ino;
  const bool placed = find_place(fd, target, r);
  if (const int other = internal::unit_holding(st.st_dev, st.st_ino, unit); other != 0) {
    fail_with_reason(30, unit, "file is in use by unit " + std::to_string(other));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    r.placeholder = false;
    fail_with_reason(30, unit, "file is in use by another process");
  }
  if (!placed) fail_with_reason(30, unit, "the file moved while it was opened");
  // The old file's mode, or the system's usual one for a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  r.mode = r.placeholder ? (0666 & ~mask) : (st.st_mode & 07777);
}

void replace_file(int unit, std::string_view name, std::string_view bytes) {
  begin(unit, name);
  append_to_file(unit, bytes);
}

void begin_file(int unit, std::string_view name) {
  begin(unit, name);
}

void append_to_file(int unit, std::string_view bytes) {
  Replacement& r = of(unit);
  if (r.special) return write_text(unit, bytes);
  while (!bytes.empty()) {
    poll_interrupt();
    const std::string_view piece = bytes.substr(0, kPiece);
    if (const int err = internal::write_fully(r.temp, piece); err != 0) fail(38, unit, err);
    bytes.remove_prefix(piece.size());
  }
  poll_interrupt();
}

namespace internal {

int reserved_holding(dev_t dev, ino_t ino, int unit) {
  for (const Replacement& r : replacements()) {
    if (r.unit != unit && r.target >= 0 && r.dev == dev && r.ino == ino) return r.unit;
  }
  return 0;
}

void place_files() {
  for (Replacement& r : replacements()) {
    if (r.temp < 0) continue;
    int err = ::fsync(r.temp) != 0 && errno != EINVAL ? errno : 0;
    if (err == 0) err = name_temporary(r);
    if (err != 0) fail(38, r.unit, err);
  }
  // The last moment at which an interrupt leaves every old file as it was.
  poll_interrupt();
  for (Replacement& r : replacements()) {
    if (r.temp < 0) continue;
    if (::renameat(r.dir, r.temp_name.c_str(), r.dir, r.base.c_str()) != 0) fail(38, r.unit, errno);
    r.temp_name.clear();
    r.placeholder = false;
  }
  for (Replacement& r : replacements()) {
    // A placeholder that no file replaced stays as the empty file asked for.
    forget(r);
  }
}

void declare_whole_files(std::span<const FileUnit> units) {
  for (const Replacement& r : replacements()) {
    if (r.target >= 0 || r.temp >= 0) std::abort();  // handed over before any is reserved
  }
  whole = 0;
  for (const FileUnit& unit : units) {
    if (unit.whole) table[whole++] = Replacement{unit.number};
  }
}

void discard_files() {
  for (Replacement& r : replacements()) {
    if (r.dir >= 0 && !r.temp_name.empty()) ::unlinkat(r.dir, r.temp_name.c_str(), 0);
    struct stat st {};
    if (r.placeholder && r.dir >= 0 &&
        ::fstatat(r.dir, r.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == r.dev &&
        st.st_ino == r.ino && st.st_size == 0) {
      ::unlinkat(r.dir, r.base.c_str(), 0);
    }
    forget(r);
  }
}

}  // namespace internal

}  // namespace textio
