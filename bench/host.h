// The processor and the lane sets, in the context every benchmark prints, so
// that a figure always names where it was measured.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "model/engine.h"

namespace bench {

inline std::string processor_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0 || line.rfind("Model", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown processor";
}

// "lanes": the set a benchmark without a set of its own runs (DRAWDOWN_LANES
// or the widest); "lane sets": every set the processor has. A lane set the
// processor cannot take ends the benchmark as it ends a run.
inline void name_host() {
  if (const std::string why = model::engine_lanes_refusal(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(2);
  }
  benchmark::AddCustomContext("processor", processor_name());
  std::string sets;
  for (const std::string_view set : model::engine_paths())
    sets += (sets.empty() ? "" : " ") + std::string(set);
  benchmark::AddCustomContext("lane sets", sets);
  const char* chosen = std::getenv("DRAWDOWN_LANES");
  const std::string lanes = chosen != nullptr && *chosen != '\0'
                                ? std::string(chosen)
                                : std::string(model::engine_paths().front());
  benchmark::AddCustomContext("lanes", lanes);
}

}  // namespace bench
