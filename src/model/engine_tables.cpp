// Tables of W by node offset: wells whose positions differ by whole nodes
// share one table, built row by row in phase one and read by every unit in
// phase two. A well whose roundings differ from its table's after all takes
// the direct path, as does every well of a table that memory did not allow.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/arithmetic.h"
#include "model/engine_host.h"
#include "model/engine_job.h"

namespace model::engine {
namespace {

using arith::node_position;
using arith::well_position;

// A class of wells gets a table when it has at least this many wells: a table
// costs about as much as four wells over the whole grid.
constexpr int kMinTableWells = 8;

// Phase one's items are this many wells, or kept rows: each a few
// microseconds, so that claiming them costs little beside them.
constexpr int kChecksPerItem = 8;
constexpr int kRowsPerItem = 2;

int round_up(int n, int to) {
  return (n + to - 1) / to * to;
}

// single(single(xn - xw)^2): formed in double and rounded once, a float
// difference and a float square are already the correctly rounded results.
float squared_difference(float xn, float xw) {
  const float d = xn - xw;
  return d * d;
}

// The fractional parts of a well's position, as one sortable key.
std::uint64_t class_key(float X, float Y) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(X - std::floor(X))} << 32 |
         std::bit_cast<std::uint32_t>(Y - std::floor(Y));
}

// Whether some class (key and elapsed time) has kMinTableWells of the
// candidates: a count by hash, so that the candidates are sorted into their
// classes only for a plan that has a table. True without the memory to count.
bool some_class_is_large(const Job& job, const Buffer<std::uint64_t>& keys, const int* candidate,
                         int candidates) {
  struct Slot {
    int well = -1;  // the first of its class; -1: free
    int count = 0;
  };
  int bits = 4;
  while ((1 << bits) < 2 * candidates) ++bits;
  const std::size_t size = std::size_t{1} << bits;
  Buffer<Slot> slots;  // each made free
  if (!slots.allocate(size)) return true;
  const auto key = [&](int k) { return keys[static_cast<std::size_t>(k)]; };
  const auto run = [&](int k) { return job.wells[static_cast<std::size_t>(k)].run; };
  for (int c = 0; c < candidates; ++c) {
    const int k = candidate[c];
    const std::uint64_t mixed = (key(k) ^ static_cast<std::uint64_t>(run(k))) * 0x9E3779B97F4A7C15U;
    std::size_t at = static_cast<std::size_t>(mixed >> (64 - bits));
    while (slots[at].well >= 0 &&
           (key(slots[at].well) != key(k) || run(slots[at].well) != run(k))) {
      at = (at + 1) & (size - 1);
    }
    Slot& slot = slots[at];
    if (slot.well < 0) slot.well = k;
    if (++slot.count >= kMinTableWells) return true;
  }
  return false;
}

// The axes and memory of table t for wells `members` (indices into the job's
// wells); false, and the table left empty, when the memory cannot be had.
bool build_table(Job& job, Table& table, const int* members, int size) {
  const Well& first = job.wells[static_cast<std::size_t>(members[0])];
  table.run = first.run;
  table.fx = job.WX[static_cast<std::size_t>(members[0])] - static_cast<float>(first.nx);
  table.fy = job.WY[static_cast<std::size_t>(members[0])] - static_cast<float>(first.ny);
  int nx_lo = first.nx, nx_hi = first.nx, ny_lo = first.ny, ny_hi = first.ny;
  for (int m = 0; m < size; ++m) {
    const Well& w = job.wells[static_cast<std::size_t>(members[m])];
    nx_lo = std::min(nx_lo, w.nx);
    nx_hi = std::max(nx_hi, w.nx);
    ny_lo = std::min(ny_lo, w.ny);
    ny_hi = std::max(ny_hi, w.ny);
  }
  table.dx_min = 1 - nx_hi;
  table.dy_min = 1 - ny_hi;
  table.cols = job.NX - nx_lo - table.dx_min + 1;
  table.rows = job.NY - ny_lo - table.dy_min + 1;
  table.stride = round_up(table.cols, kLanePad) + kLanePad;
  const auto rows = static_cast<std::size_t>(table.rows);
  const auto release = [&] {
    table.ax.release();
    table.ay.release();
    table.kept.release();
    table.row_of_kept.release();
    table.lo.release();
    table.hi.release();
    table.W.release();
    return false;
  };
  Buffer<int> order;
  if (!table.ax.allocate(static_cast<std::size_t>(table.stride)) || !table.ay.allocate(rows) ||
      !table.kept.allocate(rows) || !table.row_of_kept.allocate(rows) || !order.allocate(rows)) {
    return release();
  }
  const std::int32_t DX = job.aquifer->DX;
  const float xw = well_position(DX, table.fx);
  const float yw = well_position(DX, table.fy);
  table.xw = xw;
  std::fill_n(table.ax.data(), table.stride, std::numeric_limits<float>::infinity());
  for (int c = 0; c < table.cols; ++c)
    table.ax[static_cast<std::size_t>(c)] = node_position(table.dx_min + c, DX);
  for (std::size_t r = 0; r < rows; ++r) {
    table.ay[r] = static_cast<double>(
        squared_difference(node_position(table.dy_min + static_cast<int>(r), DX), yw));
  }
  // A row's W depends on its dy2 alone: rows of the same dy2, bit for bit,
  // share the first one's.
  const auto bits = [&](int r) {
    return std::bit_cast<std::uint64_t>(table.ay[static_cast<std::size_t>(r)]);
  };
  for (int r = 0; r < table.rows; ++r) order[static_cast<std::size_t>(r)] = r;
  std::sort(order.data(), order.data() + table.rows,
            [&](int a, int b) { return bits(a) != bits(b) ? bits(a) < bits(b) : a < b; });
  table.kept_rows = 0;
  for (int i = 0; i < table.rows; ++i) {
    const int r = order[static_cast<std::size_t>(i)];
    if (i == 0 || bits(r) != bits(order[static_cast<std::size_t>(i - 1)])) {
      table.row_of_kept[static_cast<std::size_t>(table.kept_rows++)] = r;
    }
    table.kept[static_cast<std::size_t>(r)] = table.kept_rows - 1;
  }
  // Every entry of W is written by its row's kernel call.
  const auto kept = static_cast<std::size_t>(table.kept_rows);
  const std::size_t bytes = kept * static_cast<std::size_t>(table.stride) * sizeof(float);
  if (!can_spare(bytes) || !table.lo.allocate(kept) || !table.hi.allocate(kept) ||
      !table.W.allocate(bytes)) {
    return release();
  }
  for (std::size_t r = 0; r < kept; ++r) {
    table.lo[r] = 0;
    table.hi[r] = -1;
  }
  return true;
}

// The first of the n rising xn not below x, as std::lower_bound finds it, from
// a guess where the row's evenly spaced nodes put x: a few steps, where a
// bisection would miss a branch at nearly each of its steps.
int first_not_below(const float* xn, int n, float x) {
  if (n < 2 || !(xn[n - 1] > xn[0])) return static_cast<int>(std::lower_bound(xn, xn + n, x) - xn);
  const double t = (static_cast<double>(x) - static_cast<double>(xn[0])) /
                   (static_cast<double>(xn[n - 1]) - static_cast<double>(xn[0])) *
                   static_cast<double>(n - 1);
  int at = !(t > 0.0) ? 0 : t >= static_cast<double>(n) ? n : static_cast<int>(std::ceil(t));
  while (at > 0 && !(xn[at - 1] < x)) --at;
  while (at < n && xn[at] < x) ++at;
  return at;
}

// The direct path's bounds of a well: its smallest and largest dx2 over the
// row's nodes. Where xn never falls, neither does single(xn - xw), so dx2 falls
// and then rises: the smallest lies next to where xn passes xw, the largest
// at an end.
void direct_bounds(const Job& job, Well& w) {
  const float* xn = job.xn.data();
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  const auto take = [&](int i) {
    const auto d = static_cast<double>(squared_difference(xn[i], w.xw));
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  };
  if (job.rising && !std::isnan(w.xw)) {
    const int at = first_not_below(xn, job.NX, w.xw);
    for (const int i : {0, job.NX - 1, at - 1, at}) {
      if (i >= 0 && i < job.NX) take(i);
    }
  } else {
    for (int i = 0; i < job.NX; ++i) take(i);
  }
  w.min_dx2 = lo;
  w.max_dx2 = hi;
  w.reaches = w.everywhere || !(w.min_dx2 > job.runs[static_cast<std::size_t>(w.run)].S0);
}

bool same_as_table(const Job& job, const Well& w, const Table& t) {
  for (int I = 1; I <= job.NX; ++I) {
    if (squared_difference(job.xn[static_cast<std::size_t>(I - 1)], w.xw) !=
        squared_difference(t.ax[static_cast<std::size_t>(I - w.nx - t.dx_min)], t.xw)) {
      return false;
    }
  }
  for (int J = 1; J <= job.NY; ++J) {
    const auto d =
        static_cast<double>(squared_difference(job.yn[static_cast<std::size_t>(J - 1)], w.yw));
    if (d != t.ay[static_cast<std::size_t>(J - w.ny - t.dy_min)]) return false;
  }
  return true;
}

void check_well(Job& job, Well& w) {
  if (w.table >= 0) {
    if (same_as_table(job, w, job.tables[w.table])) return;
    w.table = -1;  // its roundings differ from the table's: the direct path
  }
  direct_bounds(job, w);
}

// Kept row `row` of all the tables, numbered table by table.
void make_row(Job& job, int row) {
  int t = 0;
  while (row >= job.tables[t].kept_rows) row -= job.tables[t++].kept_rows;
  Table& table = job.tables[t];
  const auto r = static_cast<std::size_t>(row);
  float* W = table.W.data() + r * static_cast<std::size_t>(table.stride);
  const double dy2 = table.ay[static_cast<std::size_t>(table.row_of_kept[r])];
  job.kernels->row_w(job.runs[static_cast<std::size_t>(table.run)], table.ax.data(), table.xw, dy2,
                     W, table.stride);
  int lo = 0;
  int hi = table.cols - 1;
  while (lo <= hi && W[lo] == 0.0F) ++lo;
  while (hi >= lo && W[hi] == 0.0F) --hi;
  table.lo[r] = lo;
  table.hi[r] = hi;
}

}  // namespace

bool Pages::allocate(std::size_t bytes) {
  release();
  // In huge pages where the system has them: one fault for 2 MB instead of
  // 512, all taken here by one call.
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
  void* raw =
      ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return false;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
  if (aligned > start) ::munmap(raw, aligned - start);
  if (const std::uintptr_t end = start + size + kHuge; end > aligned + size) {
    ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  }
  void* p = reinterpret_cast<void*>(aligned);
  ::madvise(p, size, MADV_HUGEPAGE);
  if (::madvise(p, size, MADV_POPULATE_WRITE) != 0) {
    // An older system: the pages one by one, still before any thread writes.
    for (std::size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(p)[at] = 0;
  }
  data_ = static_cast<float*>(p);
  bytes_ = size;
  return true;
}

void Pages::release() {
  if (data_ != nullptr) ::munmap(data_, bytes_);
  data_ = nullptr;
  bytes_ = 0;
}

void plan_tables(Job& job) {
  // The candidates, sorted by class and then by well: each class is a run.
  // Without the memory for the lists, no table, and every well's distances
  // are found here.
  Buffer<int> order;
  Buffer<std::uint64_t> keys;  // by well
  if (!job.checks.allocate(static_cast<std::size_t>(job.count)) ||
      !order.allocate(static_cast<std::size_t>(job.count)) ||
      !keys.allocate(static_cast<std::size_t>(job.count))) {
    job.checks.release();
    job.rising = std::is_sorted(job.xn.data(), job.xn.data() + job.NX);
    for (int k = 0; k < job.count; ++k) direct_bounds(job, job.wells[static_cast<std::size_t>(k)]);
    job.items = 0;
    return;
  }
  int candidates = 0;
  for (int k = 0; k < job.count; ++k) {
    const float X = job.WX[static_cast<std::size_t>(k)];
    const float Y = job.WY[static_cast<std::size_t>(k)];
    if (!(std::fabs(X) < 1.0E6F && std::fabs(Y) < 1.0E6F)) continue;
    const int nx = static_cast<int>(std::floor(X));
    const int ny = static_cast<int>(std::floor(Y));
    if (nx < 0 || nx > job.NX + 1 || ny < 0 || ny > job.NY + 1) continue;
    Well& w = job.wells[static_cast<std::size_t>(k)];
    w.nx = nx;
    w.ny = ny;
    keys[static_cast<std::size_t>(k)] = class_key(X, Y);
    order[static_cast<std::size_t>(candidates++)] = k;
  }
  int* first = order.data();
  // Wells of one class share their fractions and their elapsed time.
  const auto key = [&](int k) { return keys[static_cast<std::size_t>(k)]; };
  const auto run = [&](int k) { return job.wells[static_cast<std::size_t>(k)].run; };
  const auto same = [&](int a, int b) { return key(a) == key(b) && run(a) == run(b); };
  const auto before = [&](int a, int b) {
    if (key(a) != key(b)) return key(a) < key(b);
    return run(a) != run(b) ? run(a) < run(b) : a < b;
  };
  // Often already in order: wells on nodes all have the same class. Wells at
  // scattered fractions of a node often share none: no table, no sort.
  if (!std::is_sorted(first, first + candidates, before)) {
    if (some_class_is_large(job, keys, first, candidates)) {
      std::sort(first, first + candidates, before);
    } else {
      candidates = 0;
    }
  }
  // The largest classes, by size and then by key.
  struct Class {
    int start = 0, size = 0;
  };
  Class chosen[kMaxTables];
  int classes = 0;
  for (int start = 0; start < candidates;) {
    int end = start + 1;
    while (end < candidates && same(first[end], first[start])) ++end;
    const Class c{start, end - start};
    start = end;
    if (c.size < kMinTableWells) continue;
    int at = classes < kMaxTables ? classes++ : kMaxTables;
    while (at > 0 && chosen[at - 1].size < c.size) {
      if (at < kMaxTables) chosen[at] = chosen[at - 1];
      --at;
    }
    if (at < kMaxTables) chosen[at] = c;
  }
  for (int c = 0; c < classes; ++c) {
    Table& table = job.tables[job.table_count];
    const int* members = first + chosen[c].start;
    if (!build_table(job, table, members, chosen[c].size)) continue;  // its wells go direct
    for (int m = 0; m < chosen[c].size; ++m) {
      job.wells[static_cast<std::size_t>(members[m])].table = job.table_count;
    }
    job.table_rows += table.kept_rows;
    ++job.table_count;
  }
  // Phase one's wells: those of a table, and those whose distances take a
  // pass over the row; the others' distances are found here.
  job.rising = std::is_sorted(job.xn.data(), job.xn.data() + job.NX);
  for (int k = 0; k < job.count; ++k) {
    Well& w = job.wells[static_cast<std::size_t>(k)];
    if (w.table < 0 && job.rising) {
      direct_bounds(job, w);
    } else {
      job.checks[static_cast<std::size_t>(job.check_count++)] = k;
    }
  }
  job.check_items = (job.check_count + kChecksPerItem - 1) / kChecksPerItem;
  job.items = job.check_items + (job.table_rows + kRowsPerItem - 1) / kRowsPerItem;
}

void prepare_item(Job& job, int item) {
  if (item < job.check_items) {
    const int end = std::min(job.check_count, (item + 1) * kChecksPerItem);
    for (int k = item * kChecksPerItem; k < end; ++k) {
      check_well(job, job.wells[static_cast<std::size_t>(job.checks[static_cast<std::size_t>(k)])]);
    }
    return;
  }
  const int first = (item - job.check_items) * kRowsPerItem;
  const int end = std::min(job.table_rows, first + kRowsPerItem);
  for (int row = first; row < end; ++row) make_row(job, row);
}

}  // namespace model::engine
