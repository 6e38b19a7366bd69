// The fast superposition: constants of the run, the choice of instruction set,
// node-offset tables for wells that share a fractional position, and the
// threads, which share out blocks of grid rows. Each cell is owned by one
// thread at a time and receives the wells in table order, so its sum is the
// plain loop's sum.
#include "model/engine.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "model/arithmetic.h"
#include "model/engine_kernel.h"
#include "model/model.h"
#include "textio/textio.h"

namespace model {
namespace {

using engine::Kernels;
using engine::kLanePad;
using engine::Run;

using arith::kMinutesPerDay;
using arith::kQFactor;
using arith::kTenth;
using arith::node_position;
using arith::well_position;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A class of wells gets a table of W by node offset when it has at least this
// many wells: a table costs about as much as four wells over the whole grid.
constexpr std::size_t kMinTableWells = 8;
constexpr std::size_t kMaxTables = 4;  // about 1.5 MB each at most

int round_up(int n, int to) {
  return (n + to - 1) / to * to;
}

// single(single(xn - xw)^2): formed in double and rounded once, a float
// difference and a float square are already the correctly rounded results.
float squared_difference(float xn, float xw) {
  const float d = xn - xw;
  return d * d;
}

double u_factor(const Aquifer& a) {
  return static_cast<double>(a.S) / (static_cast<double>(a.T) * static_cast<double>(a.TDAYS));
}

float u_at(const Aquifer& a, float R) {
  return well_argument(a.T, a.S, a.TDAYS, R);
}

// The largest R >= 1 whose u lies below u0, or 0 when even R = 1 does not.
// Bisection is exact because u never falls as R grows (S / (T * TDAYS) > 0).
float reach(const Aquifer& a) {
  const float u0 = std::bit_cast<float>(engine::kU0Bits);
  if (!(u_at(a, 1.0F) < u0)) return 0.0F;
  std::uint32_t lo = std::bit_cast<std::uint32_t>(1.0F);
  std::uint32_t hi = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
  while (hi - lo > 1) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    (u_at(a, std::bit_cast<float>(mid)) < u0 ? lo : hi) = mid;
  }
  return std::bit_cast<float>(lo);
}

// The largest s = dx2 + dy2 whose R lies within R0; R never falls as s grows.
double reach_squared(float R0) {
  const auto within = [R0](std::uint64_t bits) {
    float R = static_cast<float>(std::sqrt(std::bit_cast<double>(bits)));
    if (!(R >= 1.0F)) R = 1.0F;
    return R <= R0;
  };
  std::uint64_t lo = 0;
  std::uint64_t hi = std::bit_cast<std::uint64_t>(kInf);
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    (within(mid) ? lo : hi) = mid;
  }
  return std::bit_cast<double>(lo);
}

// An array whose data starts on a 64-byte boundary, left uninitialised
// unless a fill is given: pages that are never written are never touched.
template <class T>
class Aligned {
 public:
  void allocate(std::size_t n) {
    store_.reset(new T[n + 64 / sizeof(T)]);
    const auto misalign = reinterpret_cast<std::uintptr_t>(store_.get()) % 64;
    data_ = store_.get() + (64 - misalign) % 64 / sizeof(T);
  }
  void assign(std::size_t n, T fill) {
    allocate(n);
    std::fill(data_, data_ + n, fill);
  }
  T* data() { return data_; }
  const T* data() const { return data_; }

 private:
  std::unique_ptr<T[]> store_;
  T* data_ = nullptr;
};

struct Well {
  engine::Rate rate;
  float xw = 0.0F, yw = 0.0F;
  int nx = 0, ny = 0;                   // integer part of the position, for a table
  int table = -1;                       // its table, or -1 for the direct path
  double min_dx2 = 0.0, max_dx2 = 0.0;  // direct path: over the row's nodes
  bool everywhere = false;              // a NaN position: every node is one foot away
  bool reaches = true;
};

// W by node offset for wells whose positions differ by whole nodes: W at
// node (I, J) of such a well is W(row J - ny - dy_min, column I - nx - dx_min).
struct Table {
  float fx = 0.0F, fy = 0.0F;
  int dx_min = 0, dy_min = 0, cols = 0, rows = 0, stride = 0;
  Aligned<float> ax;        // node position by column, +inf beyond cols
  float xw = 0.0F;          // the well position the columns are measured from
  std::vector<double> ay;   // dy2 by row
  Aligned<float> W;         // rows by stride
  std::vector<int> lo, hi;  // columns with W != 0 in each row (lo > hi: none)
};

struct Job {
  const Aquifer* aquifer = nullptr;
  const Kernels* kernels = nullptr;
  Run run;
  const float* WX = nullptr;
  const float* WY = nullptr;
  int count = 0, NX = 0, NY = 0;
  int width = 0;              // lanes per row: NX rounded up
  std::vector<float> xn, yn;  // node positions, index I - 1 and J - 1
  std::vector<Well> wells;
  std::vector<Table> tables;
  int table_rows = 0;  // all tables' rows, numbered table by table
  int items = 0;       // of phase one: wells, then table rows
  // Phase two's units: a block of rows by a segment of lanes.
  int rows_per_unit = 1, blocks = 0, segments = 1, segment_lanes = 0, units = 0;
  Aligned<float> lanes_xn;    // xn by lane; the padding repeats the last node, so
                              // that its lanes take the same path as that node
  Aligned<float> cell_store;  // one unit's cells for each thread
  std::size_t cells_per_thread = 0;
  std::atomic<int> next_item{0};
  std::atomic<int> items_done{0};
  std::atomic<int> next_unit{0};
  DrawdownGrid* DRAW = nullptr;
  // Rows handed on as they finish: blocks are numbered from the top row down,
  // and thread 0 passes each block's rows on once its last unit is done.
  const RowSink* sink = nullptr;
  std::unique_ptr<std::atomic<int>[]> units_left;  // by block
  int blocks_passed = 0;                           // thread 0's own
  std::atomic<int> active{0};                      // threads still taking units
  std::atomic<bool> stop{false};                   // the caller has given up
  std::mutex finished_mutex;
  std::condition_variable finished;
};

// Rows J0..J1 of a block; block 0 holds the top row.
struct Rows {
  int J0, J1;
};
Rows block_rows(const Job& job, int block) {
  const int J1 = job.NY - block * job.rows_per_unit;
  return {std::max(1, J1 - job.rows_per_unit + 1), J1};
}

// Phase one, item by item: a well's distances (or its check against its
// table's axes), or one row of a table.
void prepare(Job& job, int item) {
  if (item < job.count) {
    Well& w = job.wells[static_cast<std::size_t>(item)];
    if (w.table >= 0) {
      const Table& t = job.tables[static_cast<std::size_t>(w.table)];
      bool same = true;
      for (int I = 1; I <= job.NX && same; ++I) {
        same = squared_difference(job.xn[static_cast<std::size_t>(I - 1)], w.xw) ==
               squared_difference(t.ax.data()[I - w.nx - t.dx_min], t.xw);
      }
      for (int J = 1; J <= job.NY && same; ++J) {
        const double d =
            static_cast<double>(squared_difference(job.yn[static_cast<std::size_t>(J - 1)], w.yw));
        same = d == t.ay[static_cast<std::size_t>(J - w.ny - t.dy_min)];
      }
      if (same) return;
      w.table = -1;  // its roundings differ from the table's: the direct path
    }
    std::vector<double> dx2(static_cast<std::size_t>(job.NX));
    for (std::size_t i = 0; i < dx2.size(); ++i) {
      dx2[i] = static_cast<double>(squared_difference(job.xn[i], w.xw));
    }
    w.min_dx2 = *std::min_element(dx2.begin(), dx2.end());
    w.max_dx2 = *std::max_element(dx2.begin(), dx2.end());
    w.reaches = w.everywhere || !(w.min_dx2 > job.run.S0);
    return;
  }
  int row = item - job.count;
  std::size_t t = 0;
  while (row >= job.tables[t].rows) row -= job.tables[t++].rows;
  Table& table = job.tables[t];
  float* W =
      table.W.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(table.stride);
  job.kernels->row_w(job.run, table.ax.data(), table.xw, table.ay[static_cast<std::size_t>(row)], W,
                     table.stride);
  int lo = 0;
  int hi = table.cols - 1;
  while (lo <= hi && W[lo] == 0.0F) ++lo;
  while (hi >= lo && W[hi] == 0.0F) --hi;
  table.lo[static_cast<std::size_t>(row)] = lo;
  table.hi[static_cast<std::size_t>(row)] = hi;
}

// Phase two: every well over one unit, in a private copy of its cells (with
// the lanes' padding, which the kernels write and which is dropped).
void add_unit(const Job& job, int unit, float* cells) {
  const int block = unit / job.segments;
  const int first_lane = unit % job.segments * job.segment_lanes;
  const int lanes = std::min(job.segment_lanes, job.width - first_lane);
  const int I0 = 1 + first_lane;
  const int I1 = std::min(job.NX, first_lane + lanes);
  // Plain names, not a structured binding: the lambda below uses them.
  const Rows rows = block_rows(job, block);
  const int J0 = rows.J0;
  const int J1 = rows.J1;
  const int stride = lanes + kLanePad;
  DrawdownGrid& DRAW = *job.DRAW;
  for (int J = J0; J <= J1; ++J) {
    float* row = cells + (J - J0) * stride;
    for (int I = I0; I <= I1; ++I) row[I - I0] = DRAW.cell(I, J);
  }
  const Kernels& k = *job.kernels;
  const float* xn = job.lanes_xn.data() + first_lane;
  // The table rows of the well after next, fetched ahead: the tables are too
  // large for the nearer caches, and the rows of one unit are far apart.
  const auto fetch_ahead = [&](std::size_t index) {
    if (index >= job.wells.size()) return;
    const Well& w = job.wells[index];
    if (!w.reaches || w.table < 0) return;
    const Table& t = job.tables[static_cast<std::size_t>(w.table)];
    const int shift = w.nx + t.dx_min;
    for (int J = J0; J <= J1; ++J) {
      const auto r = static_cast<std::size_t>(J - w.ny - t.dy_min);
      const int c = std::max(I0 - shift, t.lo[r]);
      if (c > std::min(I1 - shift, t.hi[r])) continue;
      const float* W = t.W.data() + r * static_cast<std::size_t>(t.stride) + c;
      for (int line = 0; line < 4; ++line) __builtin_prefetch(W + 16 * line);
    }
  };
  for (std::size_t index = 0; index < job.wells.size(); ++index) {
    fetch_ahead(index + 2);
    const Well& w = job.wells[index];
    if (!w.reaches) continue;
    if (w.table >= 0) {
      const Table& t = job.tables[static_cast<std::size_t>(w.table)];
      const int shift = w.nx + t.dx_min;  // node I is column I - shift
      for (int J = J0; J <= J1; ++J) {
        const auto r = static_cast<std::size_t>(J - w.ny - t.dy_min);
        const int I_lo = std::max(I0, t.lo[r] + shift);
        const int I_hi = std::min(I1, t.hi[r] + shift);
        if (I_lo > I_hi) continue;
        const float* W = t.W.data() + r * static_cast<std::size_t>(t.stride) + (I_lo - shift);
        k.add_table(job.run, w.rate, W, cells + (J - J0) * stride + (I_lo - I0), I_hi - I_lo + 1);
      }
      continue;
    }
    for (int J = J0; J <= J1; ++J) {
      const double dy2 =
          static_cast<double>(squared_difference(job.yn[static_cast<std::size_t>(J - 1)], w.yw));
      // Nearest lane first: dx2 + dy2 rounds no lower for any other lane.
      if (!w.everywhere && w.min_dx2 + dy2 > job.run.S0) continue;
      // Farthest lane within reach: so is every lane (NaN distances never are).
      const bool within = w.max_dx2 + dy2 <= job.run.S0;
      k.add_direct(job.run, w.rate, xn, w.xw, dy2, cells + (J - J0) * stride, lanes, within);
    }
  }
  for (int J = J0; J <= J1; ++J) {
    const float* row = cells + (J - J0) * stride;
    for (int I = I0; I <= I1; ++I) DRAW.cell(I, J) = row[I - I0];
  }
}

// Thread 0 passes on, top down, the rows of every block that is done.
void pass_finished_rows(Job& job) {
  while (job.blocks_passed < job.blocks &&
         job.units_left[static_cast<std::size_t>(job.blocks_passed)].load() == 0) {
    const auto [J0, J1] = block_rows(job, job.blocks_passed++);
    for (int J = J1; J >= J0; --J) (*job.sink)(J);
  }
}

void unit_done(Job& job, int unit) {
  const int block = unit / job.segments;
  if (job.units_left[static_cast<std::size_t>(block)]-- == 1 && job.sink != nullptr) {
    { const std::lock_guard<std::mutex> lock(job.finished_mutex); }
    job.finished.notify_one();
  }
}

// One thread's part: items of phase one while there are any, then, once every
// item is done (by whichever thread), units of phase two. No thread waits for
// another to arrive, only for the last item to finish.
void work(Job& job, int thread) {
  for (int item = job.next_item++; item < job.items; item = job.next_item++) {
    prepare(job, item);
    if (++job.items_done == job.items) job.items_done.notify_all();
  }
  for (int done = job.items_done.load(); done < job.items; done = job.items_done.load()) {
    job.items_done.wait(done);
  }
  float* cells = job.cell_store.data() + static_cast<std::size_t>(thread) * job.cells_per_thread;
  for (int unit = job.next_unit++; unit < job.units; unit = job.next_unit++) {
    if (textio::interrupt_pending() || job.stop) break;
    add_unit(job, unit, cells);
    unit_done(job, unit);
    if (thread == 0 && job.sink != nullptr) pass_finished_rows(job);
  }
  if (--job.active == 0) {
    { const std::lock_guard<std::mutex> lock(job.finished_mutex); }
    job.finished.notify_one();
  }
}

// Thread 0, once out of units: the rest of the rows as their blocks finish;
// none once no thread takes units any more (an early stop).
void pass_remaining_rows(Job& job) {
  while (job.blocks_passed < job.blocks) {
    const auto& left = job.units_left[static_cast<std::size_t>(job.blocks_passed)];
    {
      std::unique_lock<std::mutex> lock(job.finished_mutex);
      job.finished.wait(lock, [&] { return left.load() == 0 || job.active.load() == 0; });
    }
    if (left.load() != 0) return;
    pass_finished_rows(job);
  }
}

// Helper threads, started once per process and parked between jobs, so that
// a run does not wait for their start: the first thread a process starts can
// take milliseconds to run. A starter thread of their own starts them one by
// one, off the caller's time. A process made by fork has none of its parent's
// threads and starts its own. Whatever the system refuses to start, the work
// is shared by the threads that run.
class Pool {
 public:
  static Pool& get() {
    // Never destroyed: parked helpers may outlive main.
    static Pool* pool = nullptr;
    static pid_t owner = 0;
    if (pool == nullptr || owner != ::getpid()) {
      pool = new Pool;
      owner = ::getpid();
    }
    return *pool;
  }

  // Has helpers started until `count` run; a thread of its own starts them,
  // so that this returns at once.
  void warm(int count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (count <= target_) return;
    target_ = count;
    if (starting_) return;
    // Helpers take no signal, so that an interrupt always reaches the thread
    // that waits for the console; they inherit this mask.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      std::thread([this] { start_helpers(); }).detach();
      starting_ = true;
    } catch (const std::system_error&) {
      target_ = started_;  // none will be started now; a later call tries again
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  // Runs work(job, 0) here and work(job, 1..helpers) on helpers, passes the
  // rows on, and returns (or lets an exception of the sink leave) when all are
  // done.
  //
  // A helper still starting joins when it is up, as long as the job is open:
  // waiting for it would cost more than the work it takes.
  void run(Job& job, int helpers) {
    warm(helpers);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job.active = 1;
      job_ = &job;
      wanted_ = helpers;
      ++generation_;
    }
    changed_.notify_all();
    struct Join {
      Pool& pool;
      Job& job;
      ~Join() {
        job.stop = true;
        std::unique_lock<std::mutex> lock(pool.mutex_);
        pool.job_ = nullptr;  // closed: no helper joins any more
        pool.done_.wait(lock, [this] { return pool.busy_ == 0; });
      }
    } join{*this, job};
    work(job, 0);
    if (job.sink != nullptr) pass_remaining_rows(job);
  }

 private:
  void start_helpers() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (started_ < target_) {
      const int index = started_;
      lock.unlock();
      bool ok = true;
      try {
        std::thread([this, index] { serve(index); }).detach();
      } catch (const std::system_error&) {
        ok = false;
      }
      lock.lock();
      if (!ok) {
        target_ = started_;
        break;
      }
      ++started_;
    }
    starting_ = false;
  }

  // Helper `index` serves as thread index + 1 of every job that wants it.
  void serve(int index) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (job_ == nullptr || index >= wanted_) continue;
      Job& job = *job_;
      ++busy_;
      ++job.active;
      lock.unlock();
      work(job, index + 1);
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_, done_;
  int started_ = 0, target_ = 0;
  bool starting_ = false;
  std::uint64_t generation_ = 0;
  Job* job_ = nullptr;
  int wanted_ = 0, busy_ = 0;  // helpers the job may take, and those in it
};

// Groups the wells that lie a whole number of nodes apart and builds the axes
// of a table for each large group.
void plan_tables(Job& job) {
  std::map<std::uint64_t, std::vector<int>> classes;
  for (int k = 0; k < job.count; ++k) {
    const float X = job.WX[k];
    const float Y = job.WY[k];
    if (!(std::fabs(X) < 1.0E6F && std::fabs(Y) < 1.0E6F)) continue;
    const float fX = std::floor(X);
    const float fY = std::floor(Y);
    const int nx = static_cast<int>(fX);
    const int ny = static_cast<int>(fY);
    if (nx < 0 || nx > job.NX + 1 || ny < 0 || ny > job.NY + 1) continue;
    Well& w = job.wells[static_cast<std::size_t>(k)];
    w.nx = nx;
    w.ny = ny;
    const std::uint64_t key = std::uint64_t{std::bit_cast<std::uint32_t>(X - fX)} << 32 |
                              std::bit_cast<std::uint32_t>(Y - fY);
    classes[key].push_back(k);
  }
  std::vector<const std::vector<int>*> large;
  for (const auto& [key, members] : classes) {
    if (members.size() >= kMinTableWells) large.push_back(&members);
  }
  std::stable_sort(large.begin(), large.end(),
                   [](const auto* a, const auto* b) { return a->size() > b->size(); });
  if (large.size() > kMaxTables) large.resize(kMaxTables);

  job.tables.resize(large.size());
  for (std::size_t t = 0; t < large.size(); ++t) {
    const std::vector<int>& members = *large[t];
    Table& table = job.tables[t];
    const Well& first = job.wells[static_cast<std::size_t>(members.front())];
    table.fx = job.WX[members.front()] - static_cast<float>(first.nx);
    table.fy = job.WY[members.front()] - static_cast<float>(first.ny);
    int nx_lo = first.nx, nx_hi = first.nx, ny_lo = first.ny, ny_hi = first.ny;
    for (const int k : members) {
      Well& w = job.wells[static_cast<std::size_t>(k)];
      w.table = static_cast<int>(t);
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
    const std::int32_t DX = job.aquifer->DX;
    const float xw = well_position(DX, table.fx);
    const float yw = well_position(DX, table.fy);
    table.xw = xw;
    table.ax.assign(static_cast<std::size_t>(table.stride), std::numeric_limits<float>::infinity());
    for (int c = 0; c < table.cols; ++c) table.ax.data()[c] = node_position(table.dx_min + c, DX);
    table.ay.resize(static_cast<std::size_t>(table.rows));
    for (int r = 0; r < table.rows; ++r) {
      table.ay[static_cast<std::size_t>(r)] =
          static_cast<double>(squared_difference(node_position(table.dy_min + r, DX), yw));
    }
    // Every entry is written by its row's kernel call.
    table.W.allocate(static_cast<std::size_t>(table.rows) * static_cast<std::size_t>(table.stride));
    table.lo.assign(static_cast<std::size_t>(table.rows), 0);
    table.hi.assign(static_cast<std::size_t>(table.rows), -1);
    job.table_rows += table.rows;
  }
}

// ---- Paths and threads --------------------------------------------------

struct Path {
  std::string_view name;
  const Kernels* kernels;
};

bool runs_here(std::string_view name) {
#if defined(__x86_64__) || defined(__i386__)
  if (name == "avx512") {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  }
  if (name == "avx2") return __builtin_cpu_supports("avx2");
#endif
  return name == "scalar";
}

std::vector<Path> runnable() {
  std::vector<Path> paths;
  for (const Path p : {Path{"avx512", engine::avx512_kernels}, Path{"avx2", engine::avx2_kernels},
                       Path{"scalar", engine::scalar_kernels}}) {
    if (p.kernels != nullptr && runs_here(p.name)) paths.push_back(p);
  }
  return paths;
}

const Kernels* chosen_kernels = nullptr;
int chosen_threads = 0;

const Kernels& kernels() {
  if (chosen_kernels == nullptr) chosen_kernels = runnable().front().kernels;
  return *chosen_kernels;
}

// DRAWDOWN_THREADS when it is a positive integer, else 0.
int threads_from_environment() {
  const char* text = std::getenv("DRAWDOWN_THREADS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1) return 0;
  return static_cast<int>(std::min(n, 1024L));
}

// The processors this process may run on: fewer than the machine has under
// taskset or a container's CPU set, where more threads would only take turns.
long processors() {
  long n = std::max(1U, std::thread::hardware_concurrency());
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = std::min<long>(n, CPU_COUNT(&set));
  return std::max(1L, n);
}

int thread_count(long pairs) {
  if (chosen_threads > 0) return chosen_threads;
  if (const int n = threads_from_environment(); n > 0) return n;
  // A thread costs about as much to start as 100,000 pairs take.
  const long useful = std::max(1L, pairs / 100000);
  const long hardware = processors();
  return static_cast<int>(std::min(useful, hardware));
}

}  // namespace

namespace engine {

Run make_run(const Aquifer& aquifer) {
  Run run;
  run.c = u_factor(aquifer);
  run.R0 = reach(aquifer);
  if (run.R0 == 0.0F) return run;
  run.S0 = reach_squared(run.R0);
  run.Tdiv = aquifer.IDISP <= 1 ? static_cast<double>(aquifer.T)
                                : static_cast<double>(aquifer.T) / static_cast<double>(kTenth);
  return run;
}

// Every nonzero W is at least 2^-82 (the series' smallest term exceeds 2^-59,
// and every sum of its floats is a multiple of 2^-82), so with g within
// [2^-30, 2^100] every W * g is 0 or normal in single and not near overflow,
// where the midpoint test of the kernels holds.
Rate make_rate(const Run& run, float QW) {
  Rate rate;
  rate.q = (static_cast<double>(QW) / static_cast<double>(kMinutesPerDay)) *
           static_cast<double>(kQFactor);
  const double g = rate.q / run.Tdiv;
  const double size = std::fabs(g);
  if (size >= 0x1p-30 && size <= 0x1p100) rate.g = g;
  return rate;
}

}  // namespace engine

bool engine_wanted() {
  const char* engine = std::getenv("DRAWDOWN_ENGINE");
  return engine == nullptr || std::string_view(engine) != "plain";
}

bool superpose_applies(const Aquifer& aquifer, std::int32_t NX, std::int32_t NY) {
  if (NX <= 0 || NY <= 0) return true;  // no node is computed
  if (NX > DrawdownGrid::kSize || NY > DrawdownGrid::kSize) return false;
  return u_at(aquifer, 1.0F) > 0.0F;
}

int threads_for(std::int32_t NX, std::int32_t NY, int count) {
  return std::min(thread_count(static_cast<long>(NX) * NY * count), 4 * NY);
}

void engine_prepare(std::int32_t NX, std::int32_t NY, std::int32_t count) {
  if (count <= 0 || NX <= 0 || NY <= 0 || NX > DrawdownGrid::kSize || NY > DrawdownGrid::kSize) {
    return;
  }
  Pool::get().warm(threads_for(NX, NY, count) - 1);
}

void engine_superpose(const Aquifer& aquifer, const float* WX, const float* WY, const float* WQ,
                      int count, std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW,
                      const RowSink& finished_row) {
  if (!superpose_applies(aquifer, NX, NY)) return;
  const auto pass_all_rows = [&] {
    for (std::int32_t J = NY; J >= 1 && finished_row; --J) finished_row(J);
  };
  if (count <= 0 || NX <= 0 || NY <= 0) return pass_all_rows();
  Job job;
  job.aquifer = &aquifer;
  job.kernels = &kernels();
  job.run = engine::make_run(aquifer);
  if (job.run.R0 == 0.0F) return pass_all_rows();  // every u is at least u0: every W is 0
  const int threads = threads_for(NX, NY, count);
  Pool::get().warm(threads - 1);  // they start while the job is set up
  job.WX = WX;
  job.WY = WY;
  job.count = count;
  job.NX = NX;
  job.NY = NY;
  job.width = round_up(NX, kLanePad);
  job.DRAW = &DRAW;
  for (int I = 1; I <= NX; ++I) job.xn.push_back(node_position(I, aquifer.DX));
  for (int J = 1; J <= NY; ++J) job.yn.push_back(node_position(J, aquifer.DX));
  job.wells.resize(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    Well& w = job.wells[static_cast<std::size_t>(k)];
    w.rate = engine::make_rate(job.run, WQ[k]);
    w.xw = well_position(aquifer.DX, WX[k]);
    w.yw = well_position(aquifer.DX, WY[k]);
    w.everywhere = std::isnan(w.xw) || std::isnan(w.yw);
  }
  plan_tables(job);
  job.items = job.count + job.table_rows;
  job.lanes_xn.assign(static_cast<std::size_t>(job.width), job.xn.back());
  std::copy(job.xn.begin(), job.xn.end(), job.lanes_xn.data());

  // About forty units a thread, so that the last ones to finish are short;
  // a row is split in two when wells may take the direct path, whose cost
  // goes with the lanes, while a table well's goes more with its rows.
  const bool all_tables =
      std::all_of(job.wells.begin(), job.wells.end(), [](const Well& w) { return w.table >= 0; });
  const int wanted = 40 * threads;
  job.segments = !all_tables && job.width >= 8 * kLanePad ? 2 : 1;
  job.segment_lanes = round_up((job.width + job.segments - 1) / job.segments, kLanePad);
  job.rows_per_unit = std::clamp(NY * job.segments / wanted, 1, 16);
  job.blocks = (NY + job.rows_per_unit - 1) / job.rows_per_unit;
  job.units = job.blocks * job.segments;
  job.cells_per_thread = static_cast<std::size_t>(job.rows_per_unit) *
                         static_cast<std::size_t>(job.segment_lanes + kLanePad);
  job.cell_store.assign(static_cast<std::size_t>(threads) * job.cells_per_thread, 0.0F);
  job.units_left = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(job.blocks));
  for (int b = 0; b < job.blocks; ++b) job.units_left[static_cast<std::size_t>(b)] = job.segments;
  if (finished_row) job.sink = &finished_row;

  Pool::get().run(job, threads - 1);
}

std::vector<std::string_view> engine_paths() {
  std::vector<std::string_view> names;
  for (const Path& p : runnable()) names.push_back(p.name);
  return names;
}

bool engine_use(std::string_view path, int threads) {
  const std::vector<Path> paths = runnable();
  const Kernels* found = nullptr;
  for (const Path& p : paths) {
    if (path.empty() || p.name == path) {
      found = p.kernels;
      break;
    }
  }
  if (found == nullptr || threads < 0) return false;
  chosen_kernels = found;
  chosen_threads = threads;
  return true;
}

}  // namespace model
