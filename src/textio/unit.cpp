// File connections, the output path of records and the line reader.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {
namespace {

// A file unit's bytes are held up to this much before they go to the system.
constexpr std::size_t kHoldLimit = 64 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
// A full name this long is not used; the name as given stays the unit's name.
constexpr std::size_t kFullNameLimit = 256;

struct Unit {
  int number;
  int fd;
  std::string name;
  std::string out{};    // completed records not yet handed to the system
  bool to_cut = false;  // a regular file not yet cut after this run's records
  dev_t dev = 0;        // identity of the connected file, to refuse sharing
  ino_t ino = 0;
  std::string in{};  // bytes read but not yet returned as lines
  std::size_t in_pos = 0;
  bool in_eof = false;
};

Unit units[] = {
    {kConsoleOut, STDOUT_FILENO, "CONOUT$"},
    {kConsoleIn, STDIN_FILENO, "CONIN$"},
    {kInputUnit, -1, ""},
    {kReportUnit, -1, ""},
    {kGridUnit, -1, ""},
    {kPictureUnit, -1, ""},
    {kTableUnit, -1, ""},
    {kHydrographUnit, -1, ""},
};
constexpr int kFileUnits[] = {kInputUnit,   kReportUnit, kGridUnit,
                              kPictureUnit, kTableUnit,  kHydrographUnit};

Unit* find(int number) {
  for (Unit& u : units) {
    if (u.number == number) return &u;
  }
  return nullptr;
}

Unit& at(int number) {
  Unit* u = find(number);
  if (u == nullptr) std::abort();  // the program uses the units above only
  return *u;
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

// Writes out what the unit holds; 0 or the system's reason for refusing it.
int drain(Unit& u) {
  if (u.out.empty()) return 0;
  if (u.to_cut) {
    if (::ftruncate(u.fd, 0) != 0) return errno;
    u.to_cut = false;
  }
  const off_t start = ::lseek(u.fd, 0, SEEK_CUR);
  const int err = internal::write_fully(u.fd, u.out);
  if (err != 0 && start >= 0) {
    // The system took part of a record: the file keeps whole records only.
    const off_t end = ::lseek(u.fd, 0, SEEK_CUR);
    const std::string_view taken(u.out.data(),
                                 end > start ? static_cast<std::size_t>(end - start) : 0);
    const std::size_t last = taken.rfind("\r\n");
    const off_t keep = start + static_cast<off_t>(last == std::string_view::npos ? 0 : last + 2);
    if (end > keep && ::ftruncate(u.fd, keep) == 0) ::lseek(u.fd, keep, SEEK_SET);
  }
  u.out.clear();
  return err;
}

// Waits until the descriptor has input or an interrupt arrives, whichever is
// first; the signals stay blocked between the check and the wait so that none
// slips through unseen.
void wait_readable(int fd) {
  sigset_t interrupts;
  sigset_t saved;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGQUIT);
  sigaddset(&interrupts, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
  if (!interrupt_pending()) {
    sigset_t during = saved;
    sigdelset(&during, SIGINT);
    sigdelset(&during, SIGQUIT);
    sigdelset(&during, SIGHUP);
    pollfd p{fd, POLLIN, 0};
    ::ppoll(&p, 1, nullptr, &during);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  poll_interrupt();
}

void fill(Unit& u) {
  for (;;) {
    wait_readable(u.fd);
    const std::size_t held = u.in.size();
    u.in.resize(held + kReadChunk);
    const ssize_t n = ::read(u.fd, u.in.data() + held, kReadChunk);
    u.in.resize(held + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0) return;
    if (n == 0) {
      u.in_eof = true;
      return;
    }
    if (errno != EINTR && errno != EAGAIN) fail(39, u.number);
  }
}

}  // namespace

void connect(int unit, std::string_view name) {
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
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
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
  u.fd = fd;
  u.dev = st.st_dev;
  u.ino = st.st_ino;
  u.to_cut = S_ISREG(st.st_mode);
  u.out.clear();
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
    fill(u);
  }
}

void flush_units() {
  for (const int number : kFileUnits) {
    Unit& u = at(number);
    if (const int err = drain(u); err != 0) fail(38, number, err);
  }
}

namespace internal {

void name_unit(int unit, std::string_view name) {
  Unit& u = at(unit);
  u.name = full_name(name);
  if (u.name.size() >= kFullNameLimit) u.name = std::string(name);
}

int unit_holding(dev_t dev, ino_t ino, int unit) {
  for (const int other : kFileUnits) {
    const Unit& o = at(other);
    if (other != unit && o.fd >= 0 && o.dev == dev && o.ino == ino) return other;
  }
  return 0;
}

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void put_bytes(int unit, std::string_view bytes) {
  Unit& u = at(unit);
  if (unit == kConsoleOut) {
    if (const int err = write_fully(u.fd, bytes); err != 0) fail(38, unit, err);
    return;
  }
  u.out += bytes;
  if (u.out.size() > kHoldLimit) {
    if (const int err = drain(u); err != 0) fail(38, unit, err);
  }
}

void close_all(bool report) {
  for (const int number : kFileUnits) {
    Unit& u = at(number);
    if (u.fd < 0) continue;
    int err = drain(u);
    if (::close(u.fd) != 0 && err == 0 && errno != EINTR) err = errno;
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
  for (Unit& u : units) {
    if (u.number != kConsoleOut && u.number != kConsoleIn) {
      u.fd = -1;
      u.name.clear();
    }
    u.out.clear();
    u.to_cut = false;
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
