// File connections, the output path of records and the line reader.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {
namespace {

// The records of the file units are held up to this much before they go to
// the system.
constexpr std::size_t kHoldLimit = 128 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
// A full name this long is not used; the name as given stays the unit's name.
constexpr std::size_t kFullNameLimit = 256;
// How often an output FIFO without a reader is tried again.
constexpr int kReaderRetryMs = 20;

struct Unit {
  int number;
  int fd;
  std::string name;
  bool regular = false;   // a regular file: a torn record can be cut off again
  bool to_cut = false;    // a regular file not yet cut after this run's records
  off_t written = 0;      // this run's bytes in the file, once cut
  int write_refusal = 0;  // why the system refused writing when connecting
  std::string out{};      // held records, not yet handed to the system
  dev_t dev = 0;          // identity of the connected file, to refuse sharing
  ino_t ino = 0;
  std::string in{};  // bytes read but not yet returned as lines
  std::size_t in_pos = 0;
  bool in_eof = false;
};

// The connections, as the system's own table of open files is: a failure,
// raised anywhere, closes them all with their completed records.
Unit units[] = {
    {kConsoleOut, STDOUT_FILENO, "CONOUT$"},
    {kConsoleIn, STDIN_FILENO, "CONIN$"},
    {kInputUnit, -1, ""},
    {kReportUnit, -1, ""},
    {kGridUnit, -1, ""},
    {kPictureUnit, -1, ""},
    {kPrjUnit, -1, ""},
    {kTableUnit, -1, ""},
    {kHydrographUnit, -1, ""},
};
constexpr int kFileUnits[] = {kInputUnit, kReportUnit, kGridUnit,      kPictureUnit,
                              kPrjUnit,   kTableUnit,  kHydrographUnit};

// The order in which the held records of all the file units were made. Sent
// out in that order, the first one the system refuses is the one reported and
// nothing made after it reaches any file: as if each went out when made.
struct Piece {
  int unit;
  std::size_t end;  // in the unit's out
  bool text;        // not records: kept whole or not at all
};
std::vector<Piece> pieces;
std::size_t held = 0;  // bytes in all the units' out
// Records are held this long at most while the run goes on computing.
constexpr std::chrono::milliseconds kHoldTime{50};
std::chrono::nanoseconds held_since{};

// Read at every poll for an interrupt: a clock a few milliseconds coarse costs
// a sixth of the fine one and serves a limit of 50.
std::chrono::nanoseconds coarse_now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Place of a file unit in kFileUnits.
std::size_t file_index(int number) {
  const int* it = std::find(std::begin(kFileUnits), std::end(kFileUnits), number);
  if (it == std::end(kFileUnits)) std::abort();  // records go to file units only
  return static_cast<std::size_t>(it - std::begin(kFileUnits));
}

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

// Waits until the descriptor is ready; false when an interrupt came first.
bool ready_unless_interrupted(int fd, short events) {
  if (fd < 0) return true;  // the system call itself gives the reason
  for (;;) {
    if (internal::wait_ready(fd, events, -1)) return true;
    if (interrupt_pending()) return false;
  }
}

// As internal::write_fully. A descriptor that may make a write wait (a pipe,
// FIFO or terminal) is only written when ready, and then no more than it is
// sure to take at once.
int write_all(int fd, std::string_view bytes, bool waits, std::size_t* taken = nullptr) {
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    if (waits && !ready_unless_interrupted(fd, POLLOUT)) {
      err = EINTR;
      break;
    }
    std::size_t n = bytes.size() - done;
    if (waits && n > PIPE_BUF) n = PIPE_BUF;
    const ssize_t w = ::write(fd, bytes.data() + done, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  if (taken != nullptr) *taken = done;
  return err;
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

// What went into a pipe cannot be taken back: records go in pieces that the
// system takes whole or not at all (PIPE_BUF at most, ending at a record's
// end), so that a write given up for an interrupt leaves whole records only.
int write_to_device(int fd, std::string_view bytes, bool text) {
  while (!bytes.empty()) {
    std::size_t n = bytes.size() < PIPE_BUF ? bytes.size() : PIPE_BUF;
    if (!text && n < bytes.size()) {
      const std::size_t last = bytes.substr(0, n).rfind("\r\n");
      if (last != std::string_view::npos) n = last + 2;
    }
    if (const int err = write_all(fd, bytes.substr(0, n), true); err != 0) return err;
    bytes.remove_prefix(n);
  }
  return 0;
}

// Writes one piece of the held bytes; 0, or the system's reason for refusing
// it, the file then ending with the piece's last whole record (regular files).
int write_piece(Unit& u, std::string_view bytes, bool text) {
  if (u.write_refusal != 0) return u.write_refusal;
  if (u.to_cut) {
    // An empty file is left uncut: a file cut to nothing is taken for one
    // being replaced, and closing it waits for its blocks to be placed.
    struct stat st {};
    if ((::fstat(u.fd, &st) != 0 || st.st_size != 0) && ::ftruncate(u.fd, 0) != 0) return errno;
    u.to_cut = false;
    u.written = 0;
  }
  if (!u.regular) return write_to_device(u.fd, bytes, text);
  std::size_t taken = 0;
  const int err = write_all(u.fd, bytes, false, &taken);
  std::size_t keep = taken;
  if (err != 0) {
    const std::size_t last = text ? std::string_view::npos : bytes.substr(0, taken).rfind("\r\n");
    keep = last == std::string_view::npos ? 0 : last + 2;
    const off_t end = u.written + static_cast<off_t>(keep);
    if (taken > keep && ::ftruncate(u.fd, end) == 0) ::lseek(u.fd, end, SEEK_SET);
  }
  u.written += static_cast<off_t>(keep);
  return err;
}

struct Refusal {
  int unit = 0;
  int err = 0;  // EINTR: given up for an interrupt
};

// Sends out the held pieces in order up to the first one refused.
Refusal send_in_order() {
  std::size_t from[std::size(kFileUnits)] = {};
  for (const Piece& p : pieces) {
    const std::size_t k = file_index(p.unit);
    Unit& u = at(p.unit);
    const std::string_view bytes = std::string_view(u.out).substr(from[k], p.end - from[k]);
    from[k] = p.end;
    if (const int err = write_piece(u, bytes, p.text); err != 0) return {p.unit, err};
  }
  return {};
}

// The common case in a few system calls: each regular file takes all its held
// records at once. Should any be refused, every file goes back to where it
// was, so that send_in_order() can find the first refused record; false then.
bool send_grouped() {
  for (const Piece& p : pieces) {
    const Unit& u = at(p.unit);
    if (!u.regular || u.to_cut || u.write_refusal != 0) return false;
  }
  off_t before[std::size(kFileUnits)] = {};
  bool refused = false;
  std::size_t sent = 0;  // of kFileUnits, in order
  for (; sent < std::size(kFileUnits) && !refused; ++sent) {
    Unit& u = at(kFileUnits[sent]);
    before[sent] = u.written;
    if (u.out.empty()) continue;
    refused = write_all(u.fd, u.out, false) != 0;
    u.written += static_cast<off_t>(u.out.size());
  }
  if (!refused) return true;
  for (std::size_t k = 0; k < sent; ++k) {
    Unit& u = at(kFileUnits[k]);
    if (u.out.empty()) continue;
    u.written = before[k];
    if (::ftruncate(u.fd, u.written) == 0) ::lseek(u.fd, u.written, SEEK_SET);
  }
  return false;
}

// Sends out the held pieces; those after the first one refused are dropped,
// never to be written.
Refusal send_held() {
  const Refusal refusal = send_grouped() ? Refusal{} : send_in_order();
  for (const int number : kFileUnits) at(number).out.clear();
  pieces.clear();
  held = 0;
  return refusal;
}

// Room for n more bytes of u's held records and for one more piece; false
// when the memory cannot be had.
bool make_room(Unit& u, std::size_t n) {
  try {
    if (u.out.capacity() - u.out.size() < n) {
      u.out.reserve(std::max(u.out.size() + n, 2 * u.out.capacity()));
    }
    if (pieces.size() == pieces.capacity()) pieces.reserve(2 * pieces.capacity() + 16);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void hold(int unit, std::string_view bytes, bool text) {
  file_index(unit);
  Unit& u = at(unit);
  // Short of memory, what is held goes out first, which leaves its room.
  if (!make_room(u, bytes.size())) {
    internal::settle();
    if (!make_room(u, bytes.size())) fail_memory();
  }
  if (pieces.empty()) held_since = coarse_now();
  u.out += bytes;
  held += bytes.size();
  if (!text && !pieces.empty() && pieces.back().unit == unit && !pieces.back().text) {
    pieces.back().end = u.out.size();
  } else {
    pieces.push_back({unit, u.out.size(), text});
  }
  if (held > kHoldLimit) internal::settle();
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

void flush_units() {
  internal::settle();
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

int write_fully(int fd, std::string_view bytes, std::size_t* taken) {
  struct stat st {};
  const bool waits = ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
  return write_all(fd, bytes, waits, taken);
}

void settle() {
  if (pieces.empty()) return;
  const Refusal r = send_held();
  if (r.err == EINTR) poll_interrupt();
  if (r.err != 0) fail(38, r.unit, r.err);
}

void settle_if_held_long() {
  if (!pieces.empty() && coarse_now() - held_since > kHoldTime) settle();
}

void put_bytes(int unit, std::string_view bytes) {
  if (unit != kConsoleOut) return hold(unit, bytes, false);
  settle();
  if (const int err = write_fully(at(unit).fd, bytes); err != 0) {
    if (err == EINTR) poll_interrupt();
    fail(38, unit, err);
  }
}

void put_text(int unit, std::string_view text) {
  hold(unit, text, true);
}

void close_all(bool report) {
  if (report) {
    settle();
  } else {
    send_held();
  }
  for (const int number : kFileUnits) {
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
  for (Unit& u : units) {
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
