// make_workload 1|2 [wells] > file: the input file of workload W1 or W2.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "workload.h"

// Writes a generated workload to standard output, exiting with 2 on bad arguments and 1 on a short
// write. A missing or non-numeric workload number becomes 0 and is refused.
int main(int argc, char** argv) {
  const int which = argc > 1 ? std::atoi(argv[1]) : 0;
  const int wells = argc > 2 ? std::atoi(argv[2]) : 999;
  if ((which != 1 && which != 2) || wells < 1 || wells > 999) {
    std::fputs("usage: make_workload 1|2 [wells 1..999] > input-file\n", stderr);
    return 2;
  }
  const std::string text = bench::input_file(bench::make_workload(which, wells));
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
