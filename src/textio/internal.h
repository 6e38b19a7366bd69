// Seams between the parts of the text layer; not for use outside src/textio.
#pragma once

#include <string_view>

namespace textio::internal {

// Hands one finished record to the unit: its characters, then CR LF unless
// terminate is false. The console gets it at once; a file's records are held
// in order and reach the file before it is closed.
void put_record(int unit, std::string_view chars, bool terminate);

// Closes every connected unit, writing out every completed record. A record
// that the system refuses here is reported as failure 38 when report is true.
void close_all(bool report);

}  // namespace textio::internal
