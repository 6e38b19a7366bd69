// make_points [count] > file: observation points spread over the 300 by 300
// grid of the workloads, at fractional positions (seeded, reproducible).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (count < 1 || count > 10000) {
    std::fputs("usage: make_points [count 1..10000] > points-file\n", stderr);
    return 2;
  }
  std::mt19937 engine(20240612);
  std::string text = "name,x,y\n";
  for (int k = 1; k <= count; ++k) {
    char line[64];
    // 1.000 .. 300.999 node units.
    const auto x = 1000 + engine() % 300000, y = 1000 + engine() % 300000;
    std::snprintf(line, sizeof line, "P%05d,%lu.%03lu,%lu.%03lu\n", k,
                  static_cast<unsigned long>(x / 1000), static_cast<unsigned long>(x % 1000),
                  static_cast<unsigned long>(y / 1000), static_cast<unsigned long>(y % 1000));
    text += line;
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
