// The hydrograph: drawdown against time at the observation points, time on a
// logarithmic axis, drawdown on a linear one growing downward as the water
// level falls. One colour and one marker shape per point, from a palette
// that stays apart under the common kinds of colour blindness (Okabe and
// Ito's, less its yellow, which fades on white).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "report/contour.h"
#include "report/report.h"
#include "report/svg.h"
#include "report/svg_text.h"
#include "textio/textio.h"

namespace report {
namespace {

constexpr std::string_view kColours[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7",
                                         "#e69f00", "#56b4e9", "#000000"};
// Sizes kMarkers too, so a marker beyond the colours does not compile, while a missing one would
// be an empty view that draws nothing.
constexpr std::size_t kDrawn = std::size(kColours);
// Marker shapes about 9 px across, centred on the origin.
constexpr std::string_view kMarkers[kDrawn] = {
    "<circle r=\"4.2\"/>",
    "<path d=\"M-3.7 -3.7h7.4v7.4h-7.4z\"/>",
    "<path d=\"M0 -5L4.6 3H-4.6z\"/>",
    "<path d=\"M0 -5.2L5.2 0L0 5.2L-5.2 0z\"/>",
    "<path d=\"M0 5L4.6 -3H-4.6z\"/>",
    "<path d=\"M4.6 0L2.3 4L-2.3 4L-4.6 0L-2.3 -4L2.3 -4z\"/>",
    "<path d=\"M-4.5 -1.5h3v-3h3v3h3v3h-3v3h-3v-3h-3z\"/>",
};
const char* const kFont = "DejaVu Sans, Verdana, Arial, sans-serif";
const char* const kMinus = "\xE2\x88\x92";  // U+2212

// Printed 6.5 in (468 pt) wide, no text is under 8 pt: 13 px at the least in
// a figure 720 px wide. The legend stands under the plot in two columns.
constexpr double kWidth = 720, kFontSize = 13, kCharWidth = 7.3;
constexpr double kPlotX = 90, kPlotW = 600, kPlotH = 360, kColumn = 300;
constexpr std::size_t kLegendChars = 34;
constexpr std::size_t kNoteChars = 88;
constexpr std::size_t kTitleChars = 66;
constexpr std::size_t kNamedLeftOut = 100;

// A result that rounds to zero loses its sign: -0.001 at two decimals is "0.00", not "-0.00".
std::string fixed(double v, int decimals) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr;
  std::string s(buf, end);
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

std::string px(double v) {
  return fixed(v, 2);
}

// A run setting as the user would write it.
std::string setting(float v) {
  // std::to_chars would write "nan" and "inf", so these are spelled out first.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : std::string(kMinus) + "infinity";
  char buf[64];
  const float a = std::fabs(v);
  // No precision is passed, so the digits are the fewest that read back as the same float: 0.2F
  // gives "0.2". Outside 1e-4 to 1e9 the general form keeps the text short, as in "1e+09".
  const auto format =
      (a == 0 || (a >= 1e-4F && a < 1e9F)) ? std::chars_format::fixed : std::chars_format::general;
  const auto end = std::to_chars(buf, buf + sizeof buf, v, format).ptr;
  std::string s(buf, end);
  if (s[0] == '-') s.replace(0, 1, kMinus);
  return s;
}

// At most `chars` characters of UTF-8 text, an ellipsis marking a cut.
std::string shortened(std::string_view text, std::size_t chars) {
  // Bytes of the form 10xxxxxx continue a character and are not counted. The cut is made only when
  // something follows the last character allowed, and the ellipsis takes that character's place:
  // with chars = 4, "abcdef" becomes three letters and the ellipsis, and "abcd" stays whole.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++count == chars) {
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      if (end < text.size()) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
      break;
    }
  }
  return std::string(text);
}

// A path that ends in a slash gives an empty name.
std::string base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The day count 10^k as a plain decimal where one reads easily.
std::string decade_label(int k) {
  // So -2 reads as 0.01, while 10 reads as 1e10.
  if (k < -6 || k > 9) return "1e" + std::string(k < 0 ? kMinus : "") + std::to_string(std::abs(k));
  return SvgLevels{1, k, 1, 1}.label(1);
}

// Round ticks k * step from `first` to `last` whose span takes in lo and hi:
// a step of 1, 2 or 5 times a power of ten, four to ten of them.
SvgLevels linear_ticks(double lo, double hi) {
  // Needs hi > lo, both finite, because the logarithm of the span picks the first step. Steps are
  // tried from the finest up, and the first that covers the range in ten intervals or fewer wins.
  // For 0 to 7.3 the search starts at 0.1 (73 intervals), passes 0.2 (37) and 0.5 (15), and stops
  // at 1 with ticks 0 to 8.
  const double span = hi - lo;
  const int e0 = static_cast<int>(std::floor(std::log10(span / 10)));
  for (int e = e0; e <= e0 + 2; ++e) {
    for (const int m : {1, 2, 5}) {
      SvgLevels t{m, e, 0, 0};
      const double step = t.value(1);
      // Rounding outward on both sides makes the end ticks enclose the data.
      t.first = static_cast<std::int64_t>(std::floor(lo / step));
      t.last = static_cast<std::int64_t>(std::ceil(hi / step));
      if (t.last - t.first <= 10) return t;
    }
  }
  return SvgLevels{};
}

}  // namespace

std::string hydrograph_svg(const model::Run& run, const Settings& settings) {
  const std::size_t times = run.times.size();
  const std::size_t drawn = std::min(run.points.size(), kDrawn);
  const auto value = [&](std::size_t p, std::size_t t) {
    return run.point_drawdowns[p * times + t];
  };
  const auto placed = [&](std::size_t t) {
    return std::isfinite(run.times[t]) && run.times[t] > 0.0F;
  };

  // The axes' ranges: whole decades of time, round feet that take in zero.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double t_lo = kInf, t_hi = -kInf, s_lo = 0, s_hi = 0;
  for (std::size_t t = 0; t < times; ++t) {
    if (!placed(t)) continue;
    t_lo = std::min(t_lo, std::log10(static_cast<double>(run.times[t])));
    t_hi = std::max(t_hi, std::log10(static_cast<double>(run.times[t])));
    for (std::size_t p = 0; p < drawn; ++p) {
      const double s = static_cast<double>(value(p, t));
      if (!std::isfinite(s)) continue;
      s_lo = std::min(s_lo, s);
      s_hi = std::max(s_hi, s);
    }
  }
  const bool any_time = t_lo <= t_hi;
  // A float's day count sits a hair off its decade (0.01 is 0.0099999998).
  int d_lo = any_time ? static_cast<int>(std::floor(t_lo + 1e-6)) : 0;
  int d_hi = any_time ? static_cast<int>(std::ceil(t_hi - 1e-6)) : 1;
  if (d_hi <= d_lo) {
    --d_lo;
    ++d_hi;
  }
  // The axis ends at the last time asked, a decade's end only when no time is.
  const double x_hi = any_time && t_hi - d_lo > 0.05 ? t_hi : d_hi;
  if (!(s_hi - s_lo > 0) || !std::isfinite(s_hi - s_lo)) s_hi = s_lo + 1;
  SvgLevels ticks = linear_ticks(s_lo, s_hi);
  if (ticks.mantissa == 0) ticks = SvgLevels{1, 0, 0, 1};
  const double top = ticks.value(ticks.first), bottom = ticks.value(ticks.last);
  const std::string input = base_name(settings.input_name);
  const std::string grid =
      settings.files.contains("--grid") ? base_name(settings.files.at("--grid")) : "";
  const std::string title =
      settings.title.value_or("Drawdown against time at the observation points, " + input);
  const std::string subtitle =
      "T = " + setting(run.T) + (length_unit(settings) == "m" ? " m\xC2\xB2/day" : " gpd/ft") +
      ",  S = " + setting(run.S) + ";  grid " + std::to_string(run.NX) + " \xC3\x97 " +
      std::to_string(run.NY) + " nodes" + (grid.empty() ? "" : ", grid file " + grid) + ";  " +
      std::to_string(run.wells_read()) + " wells" +
      (run.scheduled.empty() ? "" : ", " + std::to_string(run.scheduled.size()) + " scheduled");

  const std::vector<std::string> title_lines = svg_wrapped(svg_clean_name(title), kTitleChars);
  const std::vector<std::string> subtitle_lines =
      svg_wrapped(subtitle, static_cast<std::size_t>((kWidth - 46) / kCharWidth));
  const double subtitle_y = 28 + 22 * static_cast<double>(title_lines.size() - 1) + 22;
  const double plot_y = subtitle_y + 18 * static_cast<double>(subtitle_lines.size() - 1) + 34;
  const auto x_of = [&](double days) {
    return kPlotX + (std::log10(days) - d_lo) / (x_hi - d_lo) * kPlotW;
  };
  const auto y_of = [&](double feet) { return plot_y + (feet - top) / (bottom - top) * kPlotH; };

  // The notes under the plot, wrapped.
  std::vector<std::string> notes;
  if (run.points.size() > drawn) {
    std::string note = "Not drawn (" + std::to_string(drawn) +
                       " colours are all that stay apart; the table has every point): ";
    const std::size_t named = std::min(run.points.size() - drawn, kNamedLeftOut);
    for (std::size_t p = drawn; p < drawn + named; ++p) {
      note += shortened(run.points[p].name, kLegendChars) + (p + 1 < drawn + named ? ", " : "");
    }
    if (run.points.size() - drawn > named) {
      note += " and " + std::to_string(run.points.size() - drawn - named) + " more";
    }
    // Wrapped at blanks, counted in characters.
    std::string line;
    std::size_t chars = 0;
    std::size_t from = 0;
    while (from < note.size()) {
      std::size_t to = note.find(' ', from);
      to = to == std::string::npos ? note.size() : to + 1;
      const std::string word = note.substr(from, to - from);
      std::size_t word_chars = 0;
      for (const char c : word) word_chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      if (chars + word_chars > kNoteChars && !line.empty()) {
        notes.push_back(line);
        line.clear();
        chars = 0;
      }
      line += word;
      chars += word_chars;
      from = to;
    }
    if (!line.empty()) notes.push_back(line);
  }
  if (!any_time) notes.insert(notes.begin(), "No time is positive: nothing to place in time.");
  // Each name whole, in lines of the legend's width.
  std::vector<std::vector<std::string>> names;
  // Rows of two, each as deep as its deeper name.
  const double legend_y = plot_y + kPlotH + 80;
  std::vector<double> row_y;
  double legend_bottom = legend_y + 6;
  for (std::size_t p = 0; p < drawn; ++p) {
    names.push_back(svg_wrapped(svg_clean_name(run.points[p].name), kLegendChars));
    if (p % 2 == 0) {
      row_y.push_back(legend_bottom + 22);
      legend_bottom += 26;
    }
    legend_bottom = std::max(legend_bottom,
                             row_y.back() + 4 + 17 * static_cast<double>(names.back().size() - 1));
  }
  const double notes_y = legend_bottom + 30;
  const double height = notes_y + 18.0 * static_cast<double>(notes.size()) + 4;

  std::string out;
  const auto put = [&out](const std::string& s) { out += s; };
  // File names and point names are bytes from outside: cleaned, as the map's.
  const auto markup = [](const std::string& s) { return svg_escaped(svg_clean_name(s)); };
  const auto text = [&](double x, double y, const std::string& s, const std::string& attrs = "") {
    put("<text x=\"" + px(x) + "\" y=\"" + px(y) + "\"" + (attrs.empty() ? "" : " " + attrs) + ">" +
        markup(s) + "</text>\n");
  };
  put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  put("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"" +
      fixed(kWidth, 0) + "\" height=\"" + fixed(height, 0) + "\" viewBox=\"0 0 " +
      fixed(kWidth, 0) + " " + fixed(height, 0) + "\" font-family=\"" + kFont + "\" font-size=\"" +
      fixed(kFontSize, 0) + "\">\n");
  put("<title>" + markup(title + "; " + subtitle) + "</title>\n");
  put("<defs>\n");
  for (std::size_t p = 0; p < kDrawn; ++p) {
    put("<g id=\"marker" + std::to_string(p) + "\" stroke=\"#fff\" stroke-width=\"0.8\">" +
        std::string(kMarkers[p]) + "</g>\n");
  }
  put("<clipPath id=\"plot\"><rect x=\"" + px(kPlotX - 6) + "\" y=\"" + px(plot_y - 6) +
      "\" width=\"" + px(kPlotW + 12) + "\" height=\"" + px(kPlotH + 12) + "\"/></clipPath>\n");
  put("</defs>\n");
  put("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  for (std::size_t n = 0; n < title_lines.size(); ++n) {
    text(kPlotX - 60, 28 + 22 * static_cast<double>(n), title_lines[n],
         "font-size=\"16\" font-weight=\"bold\" class=\"title\"");
  }
  for (std::size_t n = 0; n < subtitle_lines.size(); ++n) {
    text(kPlotX - 60, subtitle_y + 18 * static_cast<double>(n), subtitle_lines[n],
         "class=\"subtitle\"");
  }

  // Grid lines: every decade, and the days 2 to 9 of each lighter; every
  // round drawdown.
  std::string major, minor, marks;
  const double per_decade = kPlotW / (x_hi - d_lo);
  for (int d = d_lo; d <= x_hi + 1e-9; ++d) {
    const double x = kPlotX + static_cast<double>(d - d_lo) * per_decade;
    major += "M" + px(x) + " " + px(plot_y) + "v" + px(kPlotH);
    marks += "M" + px(x) + " " + px(plot_y + kPlotH) + "v6";
    for (int m = 2; m <= 9 && d + std::log10(m) < x_hi - 1e-9; ++m) {
      const double xm = x + std::log10(m) * per_decade;
      minor += "M" + px(xm) + " " + px(plot_y) + "v" + px(kPlotH);
      marks += "M" + px(xm) + " " + px(plot_y + kPlotH) + "v3";
    }
  }
  for (std::int64_t k = ticks.first; k <= ticks.last; ++k) {
    const double y = y_of(ticks.value(k));
    major += "M" + px(kPlotX) + " " + px(y) + "h" + px(kPlotW);
    marks += "M" + px(kPlotX) + " " + px(y) + "h-6";
  }
  put("<path stroke=\"#ececec\" stroke-width=\"1\" d=\"" + minor + "\"/>\n");
  put("<path stroke=\"#cfcfcf\" stroke-width=\"1\" d=\"" + major + "\"/>\n");
  if (ticks.first < 0 && ticks.last > 0) {
    put("<path stroke=\"#777\" stroke-width=\"1.2\" d=\"M" + px(kPlotX) + " " + px(y_of(0)) + "h" +
        px(kPlotW) + "\"/>\n");
  }
  put("<rect x=\"" + px(kPlotX) + "\" y=\"" + px(plot_y) + "\" width=\"" + px(kPlotW) +
      "\" height=\"" + px(kPlotH) + "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1\"/>\n");
  put("<path stroke=\"#333\" d=\"" + marks + "\"/>\n");
  // Decade labels; crowded ones are left out.
  const int every = std::max(1, static_cast<int>(std::ceil(56.0 / per_decade)));
  double last_label = -1e9;
  for (int d = d_lo; d <= x_hi + 1e-9; ++d) {
    if ((d - d_lo) % every != 0) continue;
    last_label = kPlotX + static_cast<double>(d - d_lo) * per_decade;
    text(last_label, plot_y + kPlotH + 20, decade_label(d),
         "text-anchor=\"middle\" class=\"decade\"");
  }
  // The last time asked at the axis' end, where it is no decade.
  if (x_hi != d_hi && kPlotX + kPlotW - last_label >= 40) {
    put("<path stroke=\"#333\" d=\"M" + px(kPlotX + kPlotW) + " " + px(plot_y + kPlotH) +
        "v6\"/>\n");
    text(kPlotX + kPlotW, plot_y + kPlotH + 20, svg_significant(std::pow(10.0, x_hi)),
         "text-anchor=\"middle\" class=\"last-time\"");
  }
  for (std::int64_t k = ticks.first; k <= ticks.last; ++k) {
    text(kPlotX - 10, y_of(ticks.value(k)) + 4, ticks.label(k), "text-anchor=\"end\"");
  }
  text(kPlotX + kPlotW / 2, plot_y + kPlotH + 44,
       "time since pumping began, days (logarithmic scale)", "text-anchor=\"middle\"");
  text(0, 0,
       "drawdown, " + std::string(length_unit(settings)) + " (the water level falls downward)",
       "text-anchor=\"middle\" transform=\"translate(" + px(kPlotX - 58) + " " +
           px(plot_y + kPlotH / 2) + ") rotate(-90)\"");

  // One line per point, broken where a value is not finite, and a marker at
  // every computed time.
  put("<g clip-path=\"url(#plot)\" fill=\"none\" stroke-width=\"1.8\" "
      "stroke-linejoin=\"round\">\n");
  for (std::size_t p = 0; p < drawn; ++p) {
    std::string d;
    bool open = false;
    for (std::size_t t = 0; t < times; ++t) {
      const double s = static_cast<double>(value(p, t));
      if (!placed(t) || !std::isfinite(s)) {
        open = false;
        continue;
      }
      d += (open ? "L" : "M") + px(x_of(static_cast<double>(run.times[t]))) + " " + px(y_of(s));
      open = true;
    }
    if (!d.empty()) {
      put("<path class=\"point-line\" stroke=\"" + std::string(kColours[p]) + "\" d=\"" + d +
          "\"/>\n");
    }
  }
  put("</g>\n<g clip-path=\"url(#plot)\">\n");
  for (std::size_t p = 0; p < drawn; ++p) {
    for (std::size_t t = 0; t < times; ++t) {
      const double s = static_cast<double>(value(p, t));
      if (!placed(t) || !std::isfinite(s)) continue;
      put("<use xlink:href=\"#marker" + std::to_string(p) + "\" fill=\"" +
          std::string(kColours[p]) + "\" x=\"" + px(x_of(static_cast<double>(run.times[t]))) +
          "\" y=\"" + px(y_of(s)) + "\"/>\n");
    }
  }
  put("</g>\n");

  // The legend: a piece of each line with its marker, and the point's name.
  if (drawn > 0) text(kPlotX, legend_y, "Observation points", "font-weight=\"bold\"");
  for (std::size_t p = 0; p < drawn; ++p) {
    const std::string colour(kColours[p]);
    const double x = kPlotX + kColumn * static_cast<double>(p % 2), y = row_y[p / 2];
    put("<path stroke=\"" + colour + "\" stroke-width=\"1.8\" d=\"M" + px(x) + " " + px(y) +
        "h26\"/>\n");
    put("<use xlink:href=\"#marker" + std::to_string(p) + "\" fill=\"" + colour + "\" x=\"" +
        px(x + 13) + "\" y=\"" + px(y) + "\"/>\n");
    for (std::size_t line = 0; line < names[p].size(); ++line) {
      text(x + 34, y + 4 + 17 * static_cast<double>(line), names[p][line], "class=\"legend-name\"");
    }
  }
  for (std::size_t n = 0; n < notes.size(); ++n) {
    text(kPlotX - 60, notes_y + 18 * static_cast<double>(n), notes[n], "class=\"note\"");
  }
  put("</svg>\n");
  return out;
}

void write_hydrograph(int unit, const std::string& file, const model::Run& run,
                      const Settings& settings) {
  textio::replace_file(unit, file, hydrograph_svg(run, settings));
}

}  // namespace report
