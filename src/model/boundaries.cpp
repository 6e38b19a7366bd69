// Straight boundaries by image wells: each well is mirrored across a
// constant-head line as a recharging image, across a no-flow line as a
// pumping one, so that the sum over the well and its images holds the line's
// condition. The images are sources like any other.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "model/engine_kernels.h"
#include "model/model.h"

namespace model {
namespace {

// The reflections of one image, boundary indices in the order taken.
using Path = std::vector<int>;

std::vector<Path> image_paths(const Boundaries& b) {
  std::vector<Path> paths;
  if (b.lines.size() == 1) return {{0}};
  if (b.lines.size() != 2) return paths;
  if (!b.parallel) return {{0}, {1}, {0, 1}};
  for (int n = 1; n <= b.depths; ++n) {
    for (const int first : {0, 1}) {
      Path p;
      for (int k = 0; k < n; ++k) p.push_back((first + k) % 2);
      paths.push_back(std::move(p));
    }
  }
  return paths;
}

struct Image {
  double x, y;
  float sign;
};

Image image_of(const Boundaries& b, const Path& path, float x, float y) {
  Image image{static_cast<double>(x), static_cast<double>(y), 1.0F};
  for (const int k : path) {
    const Boundary& line = b.lines[static_cast<std::size_t>(k)];
    reflect(line, image.x, image.y);
    if (line.kind == BoundaryKind::constant_head) image.sign = -image.sign;
  }
  return image;
}

// The distance in node units from (x, y) to the box [x0, x1] by [y0, y1].
double distance_to_box(double x, double y, double x0, double x1, double y0, double y1) {
  const double dx = x < x0 ? x0 - x : x > x1 ? x - x1 : 0.0;
  const double dy = y < y0 ? y0 - y : y > y1 ? y - y1 : 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

int side_of(const Boundary& b, double x, double y) {
  const double cross = (b.x2 - b.x1) * (y - b.y1) - (b.y2 - b.y1) * (x - b.x1);
  return cross > 0.0 ? 1 : cross < 0.0 ? -1 : 0;
}

void reflect(const Boundary& b, double& X, double& Y) {
  const double dx = b.x2 - b.x1;
  const double dy = b.y2 - b.y1;
  const double t = ((X - b.x1) * dx + (Y - b.y1) * dy) / (dx * dx + dy * dy);
  const double x = 2.0 * (b.x1 + t * dx) - X;
  const double y = 2.0 * (b.y1 + t * dy) - Y;
  X = x;
  Y = y;
}

bool outside(const Boundaries& b, double x, double y) {
  for (std::size_t k = 0; k < b.lines.size(); ++k) {
    if (side_of(b.lines[k], x, y) == -b.inside[k]) return true;
  }
  return false;
}

std::size_t images_per_well(const Boundaries& b) {
  return image_paths(b).size();
}

std::vector<Source> with_images(std::span<const Source> sources, const Boundaries& b) {
  const std::vector<Path> paths = image_paths(b);
  std::vector<Source> all;
  all.reserve(sources.size() * (paths.size() + 1));
  for (std::size_t first = 0; first < sources.size();) {
    std::size_t end = first + 1;
    while (end < sources.size() && sources[end].well == sources[first].well) ++end;
    const std::span<const Source> well = sources.subspan(first, end - first);
    all.insert(all.end(), well.begin(), well.end());
    for (const Path& path : paths) {
      const Image image = image_of(b, path, well.front().x, well.front().y);
      for (Source s : well) {
        s.x = static_cast<float>(image.x);
        s.y = static_cast<float>(image.y);
        s.rate = image.sign * s.rate;
        all.push_back(s);
      }
    }
    first = end;
  }
  return all;
}

float reach_of(const Aquifer& aquifer, WellFunction function) {
  if (!(well_argument(aquifer.T, aquifer.S, aquifer.TDAYS, 1.0F, aquifer.units) > 0.0F))
    return 0.0F;
  return engine::make_constants(aquifer, function).R0;
}

std::int64_t strip_depth(const Boundaries& b, std::span<const Source> sources, double reach,
                         double x0, double x1, double y0, double y1, std::int64_t most) {
  if (b.lines.size() != 2 || !b.parallel) return 0;
  // Each well once: its sources follow one another.
  std::vector<std::pair<float, float>> wells;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (k == 0 || sources[k].well != sources[k - 1].well)
      wells.emplace_back(sources[k].x, sources[k].y);
  }
  const auto reaches = [&](const Image& image) {
    return distance_to_box(image.x, image.y, x0, x1, y0, y1) <= reach;
  };
  // Depth by depth, the images of every well, reflected in turn as they will
  // be summed, until none of a depth can reach.
  Boundaries deeper = b;
  std::vector<Image> last(2 * wells.size());
  for (std::size_t w = 0; w < wells.size(); ++w) {
    last[2 * w] = {static_cast<double>(wells[w].first), static_cast<double>(wells[w].second), 1.0F};
    last[2 * w + 1] = last[2 * w];
  }
  for (std::int64_t n = 1; n <= most; ++n) {
    bool any = false;
    for (std::size_t i = 0; i < last.size(); ++i) {
      // Image i % 2 == 0 starts with the first line: its n-th reflection is
      // across line (n - 1) % 2; the other starts with the second.
      const auto k = static_cast<std::size_t>((static_cast<std::int64_t>(i % 2) + n - 1) % 2);
      reflect(deeper.lines[k], last[i].x, last[i].y);
      any = any || reaches(last[i]);
    }
    if (!any) return n - 1;
  }
  // Beyond the most asked for: each two depths move an image a strip's two
  // widths on, so the depth needed follows from the last depth's distance.
  const Boundary& A = b.lines[0];
  const double length = std::hypot(A.x2 - A.x1, A.y2 - A.y1);
  const double width =
      std::fabs((A.x2 - A.x1) * (b.lines[1].y1 - A.y1) - (A.y2 - A.y1) * (b.lines[1].x1 - A.x1)) /
      length;
  double nearest = reach;
  for (const Image& image : last) {
    nearest = std::min(nearest, distance_to_box(image.x, image.y, x0, x1, y0, y1));
  }
  return most + static_cast<std::int64_t>(std::ceil((reach - nearest) / width)) + 1;
}

}  // namespace model
