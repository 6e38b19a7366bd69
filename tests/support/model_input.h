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

}  // namespace testsupport
