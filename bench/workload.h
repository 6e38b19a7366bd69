// The whole-run workloads: W1, 999 wells at fractional positions whose reach
// covers the grid, and W2, the same with whole-node positions and one day of
// pumping. Seeded and platform-independent (mt19937 and our own mapping).
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Workload {
  int NX = 300, NY = 300, NDIG = 1, IDISP = 1, XLL = 0, YLL = 0;
  float T = 10000.0F, S = 0.0001F, TDAYS = 365.0F;
  int DX = 100;
  std::vector<std::string> X, Y, Q;  // as written to the input file
};

inline Workload make_workload(int which, int wells = 999, std::uint32_t seed = 20240601) {
  Workload w;
  if (which == 2) w.TDAYS = 1.0F;
  std::mt19937 engine(seed + static_cast<std::uint32_t>(which));
  const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  const auto position = [&] {
    if (which == 2) return std::to_string(1 + random() % 300);
    // 1.0000 .. 300.9999: never 0, which would end the well list.
    const std::uint32_t ten_thousandths = 10000 + random() % 3000000;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%04u", ten_thousandths / 10000, ten_thousandths % 10000);
    return std::string(text);
  };
  for (int k = 0; k < wells; ++k) {
    w.X.push_back(position());
    w.Y.push_back(position());
    const std::uint32_t rate = 1000 + random() % 49001;  // gallons per day
    const std::string sign = random() % 2 == 0 ? "" : "-";
    w.Q.push_back(sign + std::to_string(rate));
  }
  return w;
}

inline std::string input_file(const Workload& w) {
  std::string text;
  const auto line = [&](const std::string& v) { text += v + "\n"; };
  for (const int v : {w.NX, w.NY, w.NDIG, w.IDISP, w.XLL, w.YLL}) line(std::to_string(v));
  // Shortest decimal forms of the float settings.
  line(w.T == 10000.0F ? "10000" : std::to_string(w.T));
  line("0.0001");
  line(w.TDAYS == 1.0F ? "1" : "365");
  line(std::to_string(w.DX));
  line(std::to_string(w.X.size()));
  for (std::size_t k = 0; k < w.X.size(); ++k) {
    line(w.X[k]);
    line(w.Y[k]);
    line(w.Q[k]);
  }
  return text;
}

}  // namespace bench
