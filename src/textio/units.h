// The table of units, shared by the connections (unit.cpp) and the output path
// of records (output.cpp) and by no other file: the rest of the layer reaches
// the units through internal.h.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

#include "textio/textio.h"

namespace textio::internal {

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

// The input and the units handed over by declare_units(), in that order.
inline constexpr std::size_t kMostFileUnits = 1 + kMostDeclaredUnits;
std::span<const int> file_units();

Unit& at(int number);

// Waits until the descriptor is ready; false when an interrupt came first.
bool ready_unless_interrupted(int fd, short events);

struct Refusal {
  int unit = 0;
  int err = 0;  // EINTR: given up for an interrupt
};

// Sends out the held pieces; those after the first one refused are dropped,
// never to be written.
Refusal send_held();

}  // namespace textio::internal
