// What the engine learns from where it runs: the environment's three settings,
// the processors the process may use and the instruction sets the processor
// has. Nothing else in the engine reads the environment or asks the system.
#pragma once

#include <cstddef>
#include <string_view>

namespace model::engine {

// DRAWDOWN_THREADS when it is a positive integer (at most 1024), else 0.
// DRAWDOWN_ENGINE=plain is engine_wanted() of model/engine.h. All three are
// read once, on the first call of any.
int threads_from_environment();

// DRAWDOWN_LANES as given (empty when unset), checked by engine.cpp.
std::string_view lanes_from_environment();

// The processors this process may run on: fewer than the machine has under
// taskset or a container's CPU set, as they were at the first call. At least 1.
int processors();

// Whether the process could still map `bytes` of memory and then as much
// again as the rest of a run may want (a few megabytes), under its address-
// space limit: memory that speeds the run up (a helper's stack, a table) is
// only taken when it leaves that much for what the run cannot do without.
bool can_spare(std::size_t bytes);

// Whether this processor runs the named instruction-set path ("avx512",
// "avx2", "neon", "scalar").
bool runs_here(std::string_view path);

}  // namespace model::engine
