// The input file read as a run reads it, by the reader's own token rules, into
// a model; what a run would fail on becomes a refusal with the run's notes.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model_object.h"

namespace pymodule {
namespace {

// Turns an input file into a filled model, or throws: a system_error when the file cannot be
// opened, a Refusal when its text would stop a run. read_input() splits the bytes into lines and
// hands them to one Reader, whose place moves forward with each value, so the order of the reads
// must be the order of the file. check_settings() applies the size limits to a model whose
// settings are already filled.
constexpr std::int32_t kGridLimit = model::DrawdownGrid::kSize;

class Reader {
 public:
  Reader(Model& m, std::vector<std::string> lines) : m_(m), lines_(std::move(lines)) {}

  // A null value leaves target as it was, so what it held before the call is the fallback.
  void read(std::int32_t& target) {
    const textio::Scanned s = scan(textio::Target::integer);
    if (s.has_value) target = s.integer;
  }
  void read(float& target) {
    const textio::Scanned s = scan(textio::Target::real);
    if (s.has_value) target = s.real;
  }
  // The notes are built from place_, which scan() moves even when the scan fails, so they tell of
  // the last value tried.
  [[noreturn]] void refuse(int number, int unit) const {
    const std::string what = number == 161 ? "Program Exception - array bounds exceeded"
                                           : std::string(textio::report_text(number));
    std::string text = driver::shown_name(m_.session.report.input_name) + ": severe (" +
                       std::to_string(number) + "): " + what;
    for (const std::string& note : driver::failure_notes(m_.session, {number, unit}, place_)) {
      text += "; " + note;
    }
    throw Refusal{Refusal::Kind::value, text};
  }

 private:
  textio::Scanned scan(textio::Target target) {
    textio::Scanned s = driver::scan_held_lines(lines_, taken_, target, place_);
    if (s.failure != 0) refuse(s.failure, textio::kInputUnit);
    driver::remember_place(m_.session.input_lines, place_);
    return s;
  }

  Model& m_;
  std::vector<std::string> lines_;
  std::size_t taken_ = 0;
  textio::ReadPlace place_;
};

}  // namespace

void check_settings(const Model& m) {
  const model::Run& r = m.run();
  const auto refuse = [](const std::string& text) { throw Refusal{Refusal::Kind::value, text}; };
  // Each limit stands alone here: NX = 301 is refused even with NY = 0, which read_input() lets
  // pass.
  if (r.NX > kGridLimit) refuse("NX = " + driver::shown(r.NX) + ": at most 300 nodes");
  if (r.NY > kGridLimit) refuse("NY = " + driver::shown(r.NY) + ": at most 300 nodes");
  if (r.NWELL >= model::WellTable::kSize)
    refuse("NWELL = " + driver::shown(r.NWELL) + ": at most 999 wells");
}

Model read_input(const std::string& path) {
  Model m;
  m.from_file = true;
  m.session.report.input_name = path;
  std::ifstream in(std::string(driver::connected_name(path)), std::ios::binary);
  if (!in) {
    const int err = errno;
    throw std::system_error(err != 0 ? err : ENOENT, std::generic_category(), path);
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::system_error(EIO, std::generic_category(), path);

  Reader reader(m, textio::split_lines(bytes.str()));
  model::Run& r = m.run();
  for (std::int32_t* setting : {&r.NX, &r.NY, &r.NDIG, &r.IDISP, &r.XLL, &r.YLL}) {
    reader.read(*setting);
  }
  reader.read(r.T);
  reader.read(r.S);
  reader.read(r.TDAYS);
  reader.read(r.DX);
  // Comes after DX, so a fault in any earlier line is refused first.
  if (r.NX >= 1 && r.NY >= 1 && (r.NX > kGridLimit || r.NY > kGridLimit)) reader.refuse(161, 0);
  reader.read(r.NWELL);
  // As the run reads them: a null value keeps the value of the well before.
  float XW = 0.0F, YW = 0.0F, QW = 0.0F;
  for (std::int32_t n = 1; n <= r.NWELL; ++n) {
    reader.read(XW);
    reader.read(YW);
    reader.read(QW);
    // The well's three values are read before the bound is tested, so a bad line there is refused
    // as such. Without the test, k would run past the table.
    if (n > model::WellTable::kSize) reader.refuse(161, 0);
    const auto k = static_cast<std::size_t>(n - 1);
    r.WELLS.WX[k] = XW;
    r.WELLS.WY[k] = YW;
    r.WELLS.WQ[k] = QW;
  }
  // NWELL equal to kSize fits the table and is read to its end, yet is refused here.
  if (r.NWELL >= model::WellTable::kSize) reader.refuse(161, 0);
  return m;
}

}  // namespace pymodule
