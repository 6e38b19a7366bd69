// drawdown-crs [--units us|si] CODE: the projected coordinate reference system
// that PROJ makes of CODE (an authority code such as EPSG:2227 or ESRI:102643,
// or the WKT or PROJJSON text of a projected system), written to standard
// output as the ESRI WKT of a .prj file. With --units, its axes must be in the
// run's length unit: feet or US survey feet for us, metres for si. Exit status
// 0; for anything else, 2 and one line that says why and what is taken.
//
// A program of its own, so that a run loads PROJ and its libraries only when
// it asks for a coordinate system.
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* kTaken =
    "give an authority code such as EPSG:2227 or ESRI:102643, or the WKT or PROJJSON text of a "
    "projected coordinate system";
// The same with examples in metres, for a run in SI units.
constexpr const char* kTakenSi =
    "give an authority code such as EPSG:32610 or EPSG:2193, or the WKT or PROJJSON text of a "
    "projected coordinate system";
const char* taken = kTaken;

int refuse(const std::string& why) {
  std::fputs((why + ": " + taken).c_str(), stdout);
  return 2;
}

// The run's length unit and what its grid cannot be read in.
struct RunUnits {
  bool given = false, si = false;
  const char* length() const { return si ? "metres" : "feet"; }
};

// Metres for SI; the international foot or the US survey foot for US units
// (other feet differ in the sixth digit, which a grid of miles shows).
bool unit_matches(double metres_per_unit, bool si) {
  const auto near = [metres_per_unit](double want) {
    return std::fabs(metres_per_unit - want) <= 1.0E-12 * want;
  };
  if (si) return near(1.0);
  return near(0.3048) || near(1200.0 / 3937.0);
}

// Empty when every axis of the projected system is in the run's unit, else
// the line that names both units.
std::string unit_fault(PJ_CONTEXT* context, const PJ* crs, RunUnits units) {
  PJ* cs = proj_crs_get_coordinate_system(context, crs);
  if (cs == nullptr) return "PROJ cannot tell the unit of that coordinate system";
  std::string fault;
  const int axes = proj_cs_get_axis_count(context, cs);
  for (int i = 0; i < axes && fault.empty(); ++i) {
    double factor = 0.0;
    const char* name = nullptr;
    if (proj_cs_get_axis_info(context, cs, i, nullptr, nullptr, nullptr, &factor, &name, nullptr,
                              nullptr) == 0) {
      fault = "PROJ cannot tell the unit of that coordinate system";
    } else if (!unit_matches(factor, units.si)) {
      fault = std::string("a projected coordinate system whose unit is the ") +
              (name ? name : "unknown") + ", and this run's lengths are in " + units.length() +
              (units.si ? " (--units si): give one in metres, or leave out --units si for a grid "
                          "in feet"
                        : " (US units): give one in feet or US survey feet, or --units si for a "
                          "grid in metres");
    }
  }
  proj_destroy(cs);
  return fault;
}

bool is_alpha(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_word(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// PROJ takes far more than these forms: a name it guesses at, a PROJ string
// whose +init= or grids it opens as files. Only the forms are handed to it.
enum class Form { code, wkt, projjson, other };

Form form_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0 && colon + 1 < text.size() &&
      is_alpha(text[0]) && std::all_of(text.begin(), text.begin() + colon, is_word) &&
      std::all_of(text.begin() + colon + 1, text.end(), is_word)) {
    return Form::code;
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return Form::other;
  if (text[start] == '{') return Form::projjson;
  std::size_t end = start;
  while (end < text.size() && is_word(text[end])) ++end;
  end = text.find_first_not_of(" \t\r\n", end);
  if (end > start && is_alpha(text[start]) && end != std::string_view::npos &&
      (text[end] == '[' || text[end] == '(')) {
    return Form::wkt;
  }
  return Form::other;
}

// What in a WKT or PROJJSON text can make PROJ open a file: grid and
// parameter files (a PROJJSON parameter of text is a file's name), and PROJ
// strings embedded in it.
bool refers_to_a_file(std::string_view text) {
  std::string lower;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  for (const char* marker : {"parameterfile", "file\"", "grids", "init=", "proj4", "proj-based",
                             "+proj=", "+type=", "\"value\":\""}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

const char* kind_of(PJ_TYPE type) {
  switch (type) {
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
    case PJ_TYPE_GEOGRAPHIC_CRS:
      return "a geographic coordinate system, in degrees";
    case PJ_TYPE_GEOCENTRIC_CRS:
    case PJ_TYPE_GEODETIC_CRS:
      return "a geodetic coordinate system, not a map projection";
    case PJ_TYPE_VERTICAL_CRS:
      return "a vertical coordinate system, of heights";
    case PJ_TYPE_COMPOUND_CRS:
      return "a compound coordinate system";
    case PJ_TYPE_BOUND_CRS:
      return "a coordinate system bound to a transformation";
    default:
      return "no projected coordinate system";
  }
}

PJ* create(PJ_CONTEXT* context, std::string_view text, Form form) {
  if (form == Form::code) {
    const std::size_t colon = text.find(':');
    std::string authority(text.substr(0, colon));
    std::transform(authority.begin(), authority.end(), authority.begin(), [](char c) {
      return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    const std::string code(text.substr(colon + 1));
    return proj_create_from_database(context, authority.c_str(), code.c_str(), PJ_CATEGORY_CRS, 0,
                                     nullptr);
  }
  const std::string whole(text);
  if (form == Form::wkt)
    return proj_create_from_wkt(context, whole.c_str(), nullptr, nullptr, nullptr);
  return proj_create(context, whole.c_str());  // PROJJSON, by its opening brace
}

}  // namespace

int main(int argc, char** argv) {
  RunUnits units;
  if (argc == 4 && std::string_view(argv[1]) == "--units") {
    const std::string_view given = argv[2];
    if (given != "us" && given != "si") return refuse("usage: drawdown-crs [--units us|si] CODE");
    units = {true, given == "si"};
    if (units.si) taken = kTakenSi;
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) return refuse("usage: drawdown-crs [--units us|si] CODE");
  const std::string_view text = argv[1];
  const Form form = form_of(text);
  if (form == Form::other) return refuse("not an authority code, WKT or PROJJSON");
  if (form != Form::code && refers_to_a_file(text)) {
    return refuse("a coordinate system that refers to a file or a PROJ string is not taken");
  }
  PJ_CONTEXT* context = proj_context_create();
  proj_log_level(context, PJ_LOG_NONE);
  proj_context_set_enable_network(context, 0);
  PJ* crs = create(context, text, form);
  int status = 0;
  if (crs == nullptr) {
    status = refuse(form == Form::code ? "PROJ knows no coordinate system of that code"
                                       : "PROJ cannot read that text as a coordinate system");
  } else if (const PJ_TYPE type = proj_get_type(crs); type != PJ_TYPE_PROJECTED_CRS) {
    status = refuse(std::string(kind_of(type)) + ", which cannot hold a grid spaced in " +
                    units.length());
  } else if (const std::string fault = units.given ? unit_fault(context, crs, units) : "";
             !fault.empty()) {
    std::fputs(fault.c_str(), stdout);
    status = 2;
  } else if (const char* wkt = proj_as_wkt(context, crs, PJ_WKT1_ESRI, nullptr); wkt == nullptr) {
    status = refuse("PROJ cannot write that coordinate system in the ESRI form of a .prj file");
  } else {
    std::fputs(wkt, stdout);
  }
  if (crs != nullptr) proj_destroy(crs);
  proj_context_destroy(context);
  return status;
}
