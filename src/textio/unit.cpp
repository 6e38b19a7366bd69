// The units themselves: connecting a file to a unit, its name for reports,
// its lines read back and its closing. Apart from the output path of records
// (output.cpp), which holds what is written and asks the table for units only.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "textio/internal.h"
#include "textio/textio.h"
#include "textio/units.h"

namespace textio {

using internal::at;
using internal::file_units;
using internal::ready_unless_interrupted;
using internal::Unit;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// A full name this long is not used; the name as given stays the unit's name.
constexpr std::size_t kFullNameLimit = 256;
// How often an output FIFO without a reader is tried again.
constexpr int kReaderRetryMs = 20;

// The connections, as the system's own table of open files is: a failure,
// raised anywhere, closes them all with their completed records. The consoles
// and the input, then the declared units; fixed room, so that a failure takes
// no memory.
constexpr std::size_t kFixedUnits = 3;
Unit table[kFixedUnits + kMostDeclaredUnits] = {
    {kConsoleOut, STDOUT_FILENO, "CONOUT$"},
    {kConsoleIn, STDIN_FILENO, "CONIN$"},
    {kInputUnit, -1, ""},
};
std::size_t declared = 0;
int file_numbers[internal::kMostFileUnits] = {kInputUnit};

std::span<Unit> units() {
  return std::span(table, kFixedUnits + declared);
}

Unit* find(int number) {
  for (Unit& u : units()) {
    if (u.number == number) return &u;
  }
  return nullptr;
}

// Lexical only: symbolic links are left to the system when the file is opened.
std::string full_name(std::string_view name) {
  std::string path;
  if (name.empty() || name.front() != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::string(name);
    path = cwd.data();
    path += '/';
  }
  path += name;

  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full;
  for (const std::string_view part : parts) {
    full += '/';
    full += part;
  }
  if (full.empty() || path.back() == '/') full += '/';
  return full;
}

[[noreturn]] void connection_failure(int unit, int err) {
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
    case EILSEQ:
      fail(43, unit);
    case ENXIO:
    case ENODEV:
      fail(42, unit);
    default:
      fail(30, unit, err);
  }
}

// A pipe, FIFO or device is opened for the one direction the unit uses, so
// that the input's writer going away is its end and an output's reader going
// away is a refused write. Non-blocking, so that no wait escapes the check
// for interrupts.
int open_special(const std::string& path, int access, bool fifo) {
  for (;;) {
    const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // An output FIFO has no reader yet: wait for one, as a blocking open does.
    if (fd >= 0 || errno != ENXIO || !fifo || access != O_WRONLY) return fd;
    internal::wait_ready(-1, 0, kReaderRetryMs);
    poll_interrupt();
  }
}

void fill(Unit& u) {
  for (;;) {
    ready_unless_interrupted(u.fd, POLLIN);
    poll_interrupt();
    const std::size_t have = u.in.size();
    u.in.resize(have + kReadChunk);
    const ssize_t n = ::read(u.fd, u.in.data() + have, kReadChunk);
    u.in.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0) return;
    if (n == 0) {
      u.in_eof = true;
      return;
    }
    if (errno != EINTR && errno != EAGAIN) fail(39, u.number);
  }
}

}  // namespace

void declare_units(std::span<const FileUnit> given) {
  if (given.size() > kMostDeclaredUnits) std::abort();
  for (const int number : file_units()) {
    if (at(number).fd >= 0) std::abort();  // handed over before any file is connected
  }
  declared = 0;
  for (const FileUnit& unit : given) {
    if (find(unit.number) != nullptr) std::abort();  // each number once, none of ours
    table[kFixedUnits + declared] = Unit{unit.number, -1, ""};
    file_numbers[1 + declared] = unit.number;
    ++declared;
  }
  internal::declare_whole_files(given);
}

void connect(int unit, std::string_view name) {
  // What was made before stays before: a refused record ends the run first.
  internal::settle();
  Unit& u = at(unit);
  const std::size_t first = name.find_first_not_of(' ');
  name.remove_prefix(first == std::string_view::npos ? name.size() : first);
  const std::size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  name = name.substr(0, last == std::string_view::npos ? 0 : last + 1);

  u.name = full_name(name);
  if (u.name.size() >= kFullNameLimit) u.name = std::string(name);
  // A NUL inside would silently shorten the name the system sees.
  if (name.find('\0') != std::string_view::npos) connection_failure(unit, EINVAL);

  const std::string path(name);
  struct stat named {};
  const bool exists = ::stat(path.c_str(), &named) == 0;
  int fd = -1;
  int write_refusal = 0;
  if (exists && (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode))) {
    fd = open_special(path, unit == kInputUnit ? O_RDONLY : O_WRONLY, S_ISFIFO(named.st_mode));
  } else {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      write_refusal = errno;
      fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    }
  }
  if (fd < 0) connection_failure(unit, errno);
  // A closed standard stream leaves its number free; a file must not take it,
  // or the console's lines and the reports would be written into the file.
  if (fd <= STDERR_FILENO) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int err = errno;
    ::close(fd);
    if (moved < 0) connection_failure(unit, err);
    fd = moved;
  }

  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    connection_failure(unit, err);
  }
  if (const int other = internal::unit_holding(st.st_dev, st.st_ino, unit); other != 0) {
    ::close(fd);
    fail_with_reason(30, unit, "file is in use by unit " + std::to_string(other));
  }
  // Another run writing the same file would mix its records with ours.
  if (unit != kInputUnit && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    ::close(fd);
    fail_with_reason(30, unit, "file is in use by another process");
  }
  u.fd = fd;
  u.dev = st.st_dev;
  u.ino = st.st_ino;
  u.regular = S_ISREG(st.st_mode);
  u.to_cut = u.regular;
  u.written = 0;
  u.write_refusal = write_refusal;
  u.in.clear();
  u.in_pos = 0;
  u.in_eof = false;
}

const std::string& unit_name(int unit) {
  static const std::string none;
  const Unit* u = find(unit);
  return u == nullptr ? none : u->name;
}

bool next_line(int unit, std::string& line) {
  Unit& u = at(unit);
  std::size_t from = u.in_pos;  // no LF before here
  for (;;) {
    const std::size_t lf = u.in.find('\n', from);
    if (lf != std::string::npos) {
      const std::size_t end = lf > u.in_pos && u.in[lf - 1] == '\r' ? lf - 1 : lf;
      line.assign(u.in, u.in_pos, end - u.in_pos);
      u.in_pos = lf + 1;
      return true;
    }
    if (u.in_eof) {
      if (u.in_pos == u.in.size()) return false;
      line.assign(u.in, u.in_pos);
      u.in_pos = u.in.size();
      return true;
    }
    u.in.erase(0, u.in_pos);
    u.in_pos = 0;
    from = u.in.size();
    // A read may wait or fail: the records made before it go out first.
    internal::settle();
    fill(u);
  }
}

namespace internal {

std::span<const int> file_units() {
  return std::span<const int>(file_numbers, 1 + declared);
}

std::string_view unread(int unit) {
  const Unit& u = at(unit);
  return std::string_view(u.in).substr(u.in_pos);
}

void take_unread(int unit, std::size_t bytes) {
  at(unit).in_pos += bytes;
}

Unit& at(int number) {
  Unit* u = find(number);
  if (u == nullptr) std::abort();  // the program uses its declared units only
  return *u;
}

void name_unit(int unit, std::string_view name) {
  Unit& u = at(unit);
  u.name = full_name(name);
  if (u.name.size() >= kFullNameLimit) u.name = std::string(name);
}

int unit_holding(dev_t dev, ino_t ino, int unit) {
  for (const int other : file_units()) {
    const Unit& o = at(other);
    if (other != unit && o.fd >= 0 && o.dev == dev && o.ino == ino) return other;
  }
  return reserved_holding(dev, ino, unit);
}

void close_all(bool report) {
  if (report) {
    settle();
  } else {
    send_held();
  }
  for (const int number : file_units()) {
    Unit& u = at(number);
    if (u.fd < 0) continue;
    const int err = ::close(u.fd) != 0 && errno != EINTR ? errno : 0;
    u.fd = -1;
    u.in.clear();
    u.in_pos = 0;
    u.in_eof = false;
    // The unit is closed first, so the report's own closing passes it over.
    if (err != 0 && report) fail(38, number, err);
  }
}

void reset_units() {
  close_all(false);
  discard_files();
  for (Unit& u : units()) {
    if (u.number != kConsoleOut && u.number != kConsoleIn) {
      u.fd = -1;
      u.name.clear();
    }
    u.regular = false;
    u.to_cut = false;
    u.written = 0;
    u.write_refusal = 0;
    u.dev = 0;
    u.ino = 0;
    u.in.clear();
    u.in_pos = 0;
    u.in_eof = false;
  }
  clear_interrupt();
}

}  // namespace internal

}  // namespace textio
