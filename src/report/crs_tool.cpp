// drawdown-crs CODE: the coordinate reference system that PROJ makes of CODE
// (an EPSG code such as EPSG:2227, or any definition PROJ accepts), written
// to standard output as the ESRI WKT of a .prj file. Exit status 0; for a
// code that names no such system, 2 and one line that says why.
//
// A program of its own, so that a run loads PROJ and its libraries only when
// it asks for a coordinate system.
#include <proj.h>

#include <cstdio>
#include <string>

namespace {

int refuse(const std::string& why) {
  std::fputs(why.c_str(), stdout);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return refuse("usage: drawdown-crs CODE");
  PJ_CONTEXT* context = proj_context_create();
  proj_log_level(context, PJ_LOG_NONE);
  proj_context_set_enable_network(context, 0);
  PJ* crs = proj_create(context, argv[1]);
  int status = 0;
  if (crs == nullptr) {
    status = refuse("PROJ knows no coordinate system of that name");
  } else if (proj_is_crs(crs) == 0) {
    status = refuse("PROJ reads it as something other than a coordinate system");
  } else if (const char* wkt = proj_as_wkt(context, crs, PJ_WKT1_ESRI, nullptr); wkt == nullptr) {
    status = refuse("PROJ cannot write that coordinate system in the ESRI form of a .prj file");
  } else {
    std::fputs(wkt, stdout);
  }
  if (crs != nullptr) proj_destroy(crs);
  proj_context_destroy(context);
  return status;
}
