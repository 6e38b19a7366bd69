// One superposition job: the wells, the node-offset tables, and the units of
// work that the threads share out. Each cell is owned by one thread at a time
// and receives the wells in table order, so its sum is the plain loop's sum.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include "model/engine.h"
#include "model/engine_kernels.h"
#include "model/engine_pool.h"

namespace model::engine {

// An array whose data starts on a 64-byte boundary, left uninitialised for
// plain numbers (pages never written are never touched). allocate() says
// whether the memory could be had instead of throwing.
template <class T>
class Buffer {
 public:
  bool allocate(std::size_t n) {
    store_.reset(new (std::nothrow) T[n + 64 / sizeof(T) + 1]);
    if (!store_) return false;
    const auto misalign = reinterpret_cast<std::uintptr_t>(store_.get()) % 64;
    data_ = store_.get() + (64 - misalign) % 64 / sizeof(T);
    return true;
  }
  void release() {
    store_.reset();
    data_ = nullptr;
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<T[]> store_;
  T* data_ = nullptr;
};

// Memory straight from the system, every page in place before any thread
// writes to it: threads that each fault fresh pages of one region would wait
// for one another's hold on its page table. allocate() says whether the memory
// could be had.
class Pages {
 public:
  Pages() = default;
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages() { release(); }
  bool allocate(std::size_t bytes);
  void release();
  float* data() { return data_; }
  const float* data() const { return data_; }

 private:
  float* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// A source within reach of some node, with the constants of its elapsed time.
struct Well {
  Rate rate;
  int run = 0;  // its constants in the job's runs
  float xw = 0.0F, yw = 0.0F;
  int nx = 0, ny = 0;                   // integer part of the position, for a table
  int table = -1;                       // its table, or -1 for the direct path
  double min_dx2 = 0.0, max_dx2 = 0.0;  // direct path: over the row's nodes
  bool everywhere = false;              // a NaN position: every node is one foot away
  bool reaches = true;
};

// W by node offset for wells whose positions differ by whole nodes: W at
// node (I, J) of such a well is W(row J - ny - dy_min, column I - nx - dx_min).
// Rows of equal dy2 (as far above the well as below) have equal W, kept once.
struct Table {
  int run = 0;  // the constants of its wells' elapsed time
  float fx = 0.0F, fy = 0.0F;
  int dx_min = 0, dy_min = 0, cols = 0, rows = 0, stride = 0;
  Buffer<float> ax;   // node position by column, +inf beyond cols
  float xw = 0.0F;    // the well position the columns are measured from
  Buffer<double> ay;  // dy2 by row
  Buffer<int> kept;   // by row: its row of W
  int kept_rows = 0;
  Buffer<int> row_of_kept;  // by row of W: the first row it stands for
  Pages W;                  // kept rows by stride
  Buffer<int> lo, hi;       // columns with W != 0 in each kept row (lo > hi: none)
};

// A block's count of units left once its rows have been formatted.
inline constexpr int kFormatted = -1;

// At most this many tables: about 1.5 MB each at most.
inline constexpr int kMaxTables = 4;

struct Job {
  const Aquifer* aquifer = nullptr;
  const Kernels* kernels = nullptr;
  // The sources that add and reach a node, in summing order: their positions
  // in node units, and the constants of each distinct elapsed time.
  Buffer<float> WX, WY;
  Buffer<Constants> runs;
  int count = 0, NX = 0, NY = 0;
  int threads = 1;       // those whose cells could be had
  int width = 0;         // lanes per row: NX rounded up
  Buffer<float> xn, yn;  // node positions, index I - 1 and J - 1
  Buffer<Well> wells;
  Table tables[kMaxTables];
  int table_count = 0;
  int table_rows = 0;   // all tables' kept rows, numbered table by table
  bool rising = false;  // xn never falls: a well's nearest and farthest columns are found directly
  // Phase one's items: bands of the block's rows to clear, when asked, then
  // the wells in `checks` (against their table, or for their distances), then
  // the tables' kept rows, a few to an item.
  int clear_items = 0;
  Buffer<int> checks;
  int check_count = 0, check_items = 0;
  int items = 0;
  // Phase two's units: a block of rows by a segment of lanes.
  int rows_per_unit = 1, blocks = 0, segments = 1, segment_lanes = 0, units = 0;
  Buffer<float> lanes_xn;    // xn by lane; the padding repeats the last node, so
                             // that its lanes take the same path as that node
  Buffer<float> cell_store;  // one unit's cells for each thread
  std::size_t cells_per_thread = 0;
  std::atomic<int> items_done{0};
  // Done before phase two as well, on the calling thread while phase one runs.
  const std::function<void()>* meanwhile = nullptr;
  std::atomic<bool> abandoned{false};  // meanwhile threw: no unit touches the grid
  DrawdownGrid* DRAW = nullptr;
  // Rows handed on as they finish: blocks are numbered from the top row down,
  // and thread 0 passes each block's rows on once its last unit is done, and,
  // with `format`, once the thread that did that unit has formatted them.
  const RowSink* sink = nullptr;
  const RowSink* format = nullptr;
  Buffer<std::atomic<int>> units_left;  // by block; kFormatted once formatted
  int blocks_passed = 0;                // thread 0's own
};

// Groups the wells that lie a whole number of nodes apart and gives each large
// group a table (as many as memory allows), with its axes; then lists phase
// one's items, finding at once the distances of the wells for which that is
// quick. Needs the wells' positions.
void plan_tables(Job& job);

// Phase one, item `item` after the clearing: a few wells' checks against their
// table (or their distances for the direct path), or a few kept rows of the
// tables.
void prepare_item(Job& job, int item);

// Puts the clearing of the block in front of phase one's items, so that the
// grid's first writes, which fault in its pages, are shared out as well. After
// plan_tables().
void plan_clearing(Job& job);

// Splits phase two into units and takes the memory for `threads` threads'
// cells, or for as many as can be had; false when not even one's.
bool plan_units(Job& job, int threads);

// The pool's task for the job: items, then units.
pool::Task task_of(Job& job);

}  // namespace model::engine
