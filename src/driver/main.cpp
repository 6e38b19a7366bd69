#include "driver/driver.h"
#include "textio/textio.h"

int main() {
  textio::start_run();
  textio::normal_end();
}
