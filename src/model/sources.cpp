// The list of sources that the superposition sums: the input's wells as they
// always were, then each step of each scheduled well as a change of rate.
#include <span>
#include <vector>

#include "model/model.h"

namespace model {

std::vector<Source> sources_of(const WellTable& wells, std::int32_t count,
                               std::span<const ScheduledWell> scheduled) {
  std::vector<Source> sources;
  sources.reserve(static_cast<std::size_t>(std::max(count, 0)) + scheduled.size());
  for (std::int32_t K = 1; K <= count; ++K) {
    const std::size_t k = WellTable::index(K);
    sources.push_back({wells.WX[k], wells.WY[k], wells.WQ[k], 0.0F, K});
  }
  std::int32_t K = std::max(count, 0);
  for (const ScheduledWell& well : scheduled) {
    ++K;
    float before = 0.0F;
    for (const Step& step : well.steps) {
      const auto change =
          static_cast<float>(static_cast<double>(step.rate) - static_cast<double>(before));
      sources.push_back({well.x, well.y, change, step.start, K});
      before = step.rate;
    }
  }
  return sources;
}

float elapsed_time(const Source& source, float t) {
  if (source.start == 0.0F) return t;
  return static_cast<float>(static_cast<double>(t) - static_cast<double>(source.start));
}

bool adds_at(const Source& source, float t) {
  return source.start == 0.0F || elapsed_time(source, t) > 0.0F;
}

}  // namespace model
