// Input files for whole runs, written the way a user writes them: one value per
// line in the program's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct WellInput {
  std::string x, y, q;
};

struct ModelInput {
  std::string NX = "3", NY = "2", NDIG = "2", IDISP = "1", XLL = "1000", YLL = "2000";
  std::string T = "10000", S = "0.0001", TDAYS = "1.5", DX = "100";
  std::optional<std::string> NWELL;  // default: the number of wells
  std::vector<WellInput> wells = {{"2", "1", "100000"}};

  std::string text() const {
    std::string out;
    for (const auto* v : {&NX, &NY, &NDIG, &IDISP, &XLL, &YLL, &T, &S, &TDAYS, &DX}) {
      out += *v + "\n";
    }
    out += NWELL.value_or(std::to_string(wells.size())) + "\n";
    for (const auto& w : wells) out += w.x + "\n" + w.y + "\n" + w.q + "\n";
    return out;
  }
};

// The full-size case: 300 by 300 nodes, 999 wells between nodes, a year; long
// enough for a signal to arrive in the middle of it.
inline ModelInput full_size_run() {
  ModelInput m;
  m.NX = "300";
  m.NY = "300";
  m.TDAYS = "365";
  m.wells.clear();
  for (int k = 0; k < 999; ++k) {
    m.wells.push_back({std::to_string(1 + (k * 37) % 300) + ".25",
                       std::to_string(1 + (k * 91) % 300) + ".5", k % 3 == 0 ? "-5000" : "7000"});
  }
  return m;
}

}  // namespace testsupport
