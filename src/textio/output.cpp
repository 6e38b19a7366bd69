// The output path of records: the file units' records held in the order made,
// sent to the system, and what a refused write leaves in a file. Apart from
// the connections because only this file keeps that order and writes records.
#include <poll.h>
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
#include "textio/units.h"

namespace textio {

using internal::at;
using internal::file_units;
using internal::kMostFileUnits;
using internal::ready_unless_interrupted;
using internal::Refusal;
using internal::Unit;

namespace {

// The records of the file units are held up to this much before they go to
// the system.
constexpr std::size_t kHoldLimit = 128 * 1024;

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

// Place of a file unit in file_units().
std::size_t file_index(int number) {
  const std::span<const int> units = file_units();
  const auto it = std::find(units.begin(), units.end(), number);
  if (it == units.end()) std::abort();  // records go to file units only
  return static_cast<std::size_t>(it - units.begin());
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

// Sends out the held pieces in order up to the first one refused.
Refusal send_in_order() {
  std::size_t from[kMostFileUnits] = {};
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
  const std::span<const int> units = file_units();
  off_t before[kMostFileUnits] = {};
  bool refused = false;
  std::size_t sent = 0;  // of units, in order
  for (; sent < units.size() && !refused; ++sent) {
    Unit& u = at(units[sent]);
    before[sent] = u.written;
    if (u.out.empty()) continue;
    refused = write_all(u.fd, u.out, false) != 0;
    u.written += static_cast<off_t>(u.out.size());
  }
  if (!refused) return true;
  for (std::size_t k = 0; k < sent; ++k) {
    Unit& u = at(units[k]);
    if (u.out.empty()) continue;
    u.written = before[k];
    if (::ftruncate(u.fd, u.written) == 0) ::lseek(u.fd, u.written, SEEK_SET);
  }
  return false;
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

}  // namespace

void flush_units() {
  internal::settle();
}

namespace internal {

bool ready_unless_interrupted(int fd, short events) {
  if (fd < 0) return true;  // the system call itself gives the reason
  for (;;) {
    if (internal::wait_ready(fd, events, -1)) return true;
    if (interrupt_pending()) return false;
  }
}

Refusal send_held() {
  const Refusal refusal = send_grouped() ? Refusal{} : send_in_order();
  for (const int number : file_units()) at(number).out.clear();
  pieces.clear();
  held = 0;
  return refusal;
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

}  // namespace internal

}  // namespace textio
