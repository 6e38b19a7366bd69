// The one way to sum the wells over the grid: the fast engine where it gives
// the plain loop's bits, the plain loop everywhere else.
#include "model/engine.h"
#include "model/engine_host.h"
#include "model/model.h"
#include "textio/textio.h"

namespace model {
namespace {

// The definition: every source in order, its drawdown at every node, I outer
// and J inner. A block without rows adds nothing, however many columns.
void plain_loop(const Aquifer& a, std::span<const Source> sources, WellFunction function,
                std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW, const SuperposeHooks& hooks) {
  if (hooks.clear) clear_block(NX, NY, DRAW);
  std::int32_t heard = 0;  // the last well whose start the caller has heard
  for (const Source& source : sources) {
    if (source.well != heard && hooks.well_started) hooks.well_started(source.well);
    heard = source.well;
    if (!adds_at(source, a.TDAYS)) continue;
    const float XW = source.x;
    const float YW = source.y;
    const float QW = source.rate;
    const float elapsed = elapsed_time(source, a.TDAYS);
    for (std::int32_t I = 1; I <= NX && NY >= 1; ++I) {
      for (std::int32_t J = 1; J <= NY; ++J) {
        float R = 0.0F;
        DIST(a.DX, I, J, XW, YW, R);
        DRAWDN(a.T, a.S, elapsed, QW, I, J, R, a.IDISP, DRAW, function, a.units);
      }
      textio::poll_interrupt();
    }
  }
  // Counted in 64 bits: NY may be the largest 32-bit value.
  for (std::int64_t J = NY; J >= 1 && hooks.finished_row; --J) {
    hooks.finished_row(static_cast<std::int32_t>(J));
  }
}

}  // namespace

void clear_block(std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW) {
  if (NY < 1) return;
  for (std::int32_t I = 1; I <= NX; ++I) {
    for (std::int32_t J = 1; J <= NY; ++J) DRAW.at(I, J) = 0.0F;
  }
}

void superpose(const Aquifer& aquifer, std::span<const Source> sources, WellFunction function,
               std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW, const SuperposeHooks& hooks) {
  if (!superpose_on_engine(aquifer, sources, NX, NY)) {
    return plain_loop(aquifer, sources, function, NX, NY, DRAW, hooks);
  }
  // The wells' starts while the engine prepares: it adds no well before they
  // are all heard.
  const std::function<void()> starts = [&] {
    std::int32_t heard = 0;
    for (const Source& source : sources) {
      if (source.well != heard && hooks.well_started) hooks.well_started(source.well);
      heard = source.well;
    }
  };
  engine_superpose(aquifer, sources, function, NX, NY, DRAW, hooks.finished_row, hooks.format_row,
                   starts, hooks.clear);
  textio::poll_interrupt();
}

void superpose(const Aquifer& aquifer, const WellTable& wells, std::int32_t count, std::int32_t NX,
               std::int32_t NY, DrawdownGrid& DRAW, const SuperposeHooks& hooks) {
  superpose(aquifer, sources_of(wells, count, {}), WellFunction::series, NX, NY, DRAW, hooks);
}

bool superpose_on_engine(const Aquifer& aquifer, std::span<const Source> sources, std::int32_t NX,
                         std::int32_t NY) {
  return !sources.empty() && engine_wanted() && superpose_applies(aquifer, sources, NX, NY);
}

bool memory_to_spare(std::size_t bytes) {
  return engine::can_spare(bytes);
}

void prepare_superpose(std::int32_t NX, std::int32_t NY, std::int32_t count) {
  if (engine_wanted()) engine_prepare(NX, NY, count);
}

void release_superpose() {
  engine_release();
}

}  // namespace model
