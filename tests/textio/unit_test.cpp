// File connections, the output path of records and the line reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using ::testing::ExitedWithCode;
using namespace std::string_literals;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;
using textio::connect;
using textio::internal::close_all;
using textio::internal::put_bytes;

// The text as a regular expression that matches it literally.
std::string quoted(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Without the backslash a dot in a file name would match any character, and the parentheses of
    // a message would form a group instead of matching themselves.
    if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The folder as the system names it, so it compares with a full name.
std::string real(const std::string& path) {
  char buf[PATH_MAX];
  // When realpath fails, the path is returned as it was given.
  return ::realpath(path.c_str(), buf) != nullptr ? buf : path;
}

// Builds the pattern for one whole report. The line break and "Image " at its end make the message
// stop exactly there, so extra text after a file name does not match. Callers put "^" in front to
// rule out earlier output.
std::string severe(int number, const std::string& message) {
  return "drawdown: severe \\(" + std::to_string(number) + "\\): " + quoted(message) + "\nImage ";
}

// Leaves every unit closed for the next test.
class UnitTest : public ::testing::Test {
 protected:
  void TearDown() override { close_all(true); }
  // Declared before folder_, whose initializer reads its path; members are initialized in the
  // order of declaration.
  TempDir dir_;
  std::string folder_ = real(dir_.path());
};

// ---- Connection -------------------------------------------------------------

using UnitConnect = UnitTest;

TEST_F(UnitConnect, TrimsTheNameMakesItFullAndCreatesAMissingFile) {
  ::mkdir((folder_ + "/sub").c_str(), 0755);
  // The s suffix keeps the two NULs as part of the name; a plain literal would end at the first.
  // Blanks on both sides, the trailing NULs, the doubled slash, "sub/.." and "." must all
  // disappear from the unit's name.
  connect(12, "  " + folder_ + "//sub/.././r.txt  \0\0"s);
  EXPECT_EQ(textio::unit_name(12), folder_ + "/r.txt");
  EXPECT_TRUE(testsupport::file_exists(folder_ + "/r.txt"));
  EXPECT_EQ(read_file(folder_ + "/r.txt"), "");
  std::string line;
  // The file was just created and is empty, so the first read already meets the end.
  EXPECT_FALSE(textio::next_line(12, line));
}

TEST_F(UnitConnect, RelativeNameIsJoinedToTheWorkingFolder) {
  // EXPECT_EXIT runs the block in a child process, so the change of working folder does not reach
  // the other tests. The joined name is therefore checked through the report that fail() prints.
  // Exit code 99 marks a setup step that failed and cannot be mistaken for the expected code.
  EXPECT_EXIT(
      {
        if (::chdir(folder_.c_str()) != 0) std::_Exit(99);
        connect(14, " ARCFILE");
        textio::fail(24, 14);
      },
      ExitedWithCode(24),
      "^" + severe(24, "end-of-file during read, unit 14, file " + folder_ + "/ARCFILE"));
}

TEST_F(UnitConnect, FullNameOf256CharactersIsNotUsed) {
  for (const std::size_t length : {std::size_t{255}, std::size_t{256}}) {
    // Sized so that the folder, one slash and the leaf make exactly length characters. The given
    // name is two longer because of "/./", so for 255 the given name has 257 characters and is
    // still shortened; what counts is the length of the full name.
    const std::string leaf(length - folder_.size() - 1, 'n');
    const std::string given = folder_ + "/./" + leaf;
    connect(12, given);
    EXPECT_EQ(textio::unit_name(12), length < 256 ? folder_ + "/" + leaf : given) << length;
    // Frees unit 12 for the second length.
    close_all(true);
  }
}

struct Refusal {
  const char* label;
  std::string name;  // under the test's folder
  // Both the number printed in the report and the exit code of the process.
  int number;
  const char* message;
  const char* reason;  // the system's line before the report, if any
};

TEST_F(UnitConnect, RefusalsSelectTheirReport) {
  write_file(folder_ + "/plain", "x");
  // Binding a local socket creates a file of type socket, which open() refuses. The address is
  // zeroed first, so the copy, one byte short of the field, stays terminated.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, (folder_ + "/sock").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  // A missing folder and a plain file used as a folder are different system errors that share one
  // report. The 300 letters exceed the 255 bytes a file system commonly allows for one component.
  // The empty name leaves the test's folder itself as the file to open.
  const Refusal cases[] = {
      {"missing folder", "/nofolder/in.dat", 29, "file not found", nullptr},
      {"file as folder", "/plain/in.dat", 29, "file not found", nullptr},
      {"component too long", "/" + std::string(300, 'a'), 43, "file name specification error",
       nullptr},
      {"folder as file", "", 30, "open failure", "Is a directory"},
      {"socket", "/sock", 42, "no such device", nullptr},
  };
  for (const Refusal& c : cases) {
    const std::string name = folder_ + c.name;
    const std::string reason = c.reason != nullptr ? "drawdown: " + quoted(c.reason) + "\n" : "";
    // The pattern is anchored, so the system's line must come first where a reason is given and
    // must be absent where it is null.
    EXPECT_EXIT(connect(11, name), ExitedWithCode(c.number),
                "^" + reason + severe(c.number, std::string(c.message) + ", unit 11, file " + name))
        << c.label;
  }
  ::close(sock);
}

TEST_F(UnitConnect, NulInsideTheNameIsANameError) {
  // Trailing NULs are trimmed, but one followed by more text is refused. The pattern stops before
  // the name, which holds the NUL.
  EXPECT_EXIT(connect(12, folder_ + "/a\0b"s), ExitedWithCode(43),
              "^drawdown: severe \\(43\\): file name specification error, unit 12, file ");
  // A system call would read the name only up to the NUL, so opening it unchecked would have
  // created this shorter file.
  EXPECT_FALSE(testsupport::file_exists(folder_ + "/a"));
}

TEST_F(UnitConnect, RefusedAccessIs9) {
  // Permission bits do not stop root; a file system that cannot hold new files does.
  std::string name = folder_ + "/locked/report.txt";
  if (::geteuid() == 0) {
    // Only a probe that /sys is mounted; the name used for the test lies directly under /sys.
    struct stat st {};
    if (::stat("/sys/kernel", &st) != 0) GTEST_SKIP() << "no /sys to refuse a new file to root";
    name = "/sys/drawdown-unit-test";
  } else {
    ::mkdir((folder_ + "/locked").c_str(), 0555);
  }
  EXPECT_EXIT(connect(12, name), ExitedWithCode(9),
              "^" + severe(9, "permission to access file denied, unit 12, file " + name));
}

TEST_F(UnitConnect, WriteProtectedFileIsConnectedForReading) {
  std::string name = folder_ + "/readonly";
  if (::geteuid() == 0) {
    name = "/sys/kernel/notes";  // refuses writing even to root
    if (::access(name.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << name;
  } else {
    write_file(name, "kept\n");
    ::chmod(name.c_str(), 0444);
  }
  connect(11, name);
  std::string line;
  // Only the arrival of a line is checked, not its text, because the file read as root has
  // contents this test does not control.
  EXPECT_TRUE(textio::next_line(11, line));
}

struct Sharing {
  const char* label;
  int first;
  int second;
  const char* alias;  // "" for the same name
};

TEST_F(UnitConnect, SecondConnectionToOneFileIsRefused) {
  const std::string file = folder_ + "/in.dat";
  write_file(file, "old\r\n");
  // The links give the same file other names, so comparing names alone would let these two cases
  // through.
  ASSERT_EQ(::symlink(file.c_str(), (folder_ + "/soft").c_str()), 0);
  ASSERT_EQ(::link(file.c_str(), (folder_ + "/hard").c_str()), 0);
  const Sharing cases[] = {
      {"same name", 11, 12, ""},
      {"symbolic link", 11, 12, "/soft"},
      {"hard link", 11, 12, "/hard"},
      {"grid file", 12, 14, ""},
  };
  for (const Sharing& c : cases) {
    const std::string second = *c.alias != '\0' ? folder_ + c.alias : file;
    // The first line names the unit that holds the file, while the report names the second unit
    // and the name that unit was given, alias included.
    EXPECT_EXIT(
        {
          connect(c.first, file);
          connect(c.second, second);
        },
        ExitedWithCode(30),
        "^drawdown: file is in use by unit " + std::to_string(c.first) + "\n" +
            severe(30, "open failure, unit " + std::to_string(c.second) + ", file " + second))
        << c.label;
    // The refused connection must not have emptied or changed the file that the first unit holds.
    EXPECT_EQ(read_file(file), "old\r\n") << c.label;
  }
}

// ---- Output -----------------------------------------------------------------

using UnitOutput = UnitTest;

TEST_F(UnitOutput, FileEndsRightAfterThisRunsRecords) {
  const std::string report = folder_ + "/report.txt";
  for (const std::size_t records : {std::size_t{2}, std::size_t{20000}}) {  // 20,000: past 64 KiB
    // The old text is longer than both new ones: 20,000 records make 268,890 bytes and two make
    // 20. If the file were not cut to the new length, a tail of "o" would remain.
    write_file(report, std::string(400000, 'o'));
    std::string expected;
    for (std::size_t i = 0; i < records; ++i) expected += "record " + std::to_string(i) + "\r\n";
    EXPECT_EXIT(
        {
          connect(12, report);
          for (std::size_t i = 0; i < records; ++i) {
            put_bytes(12, "record " + std::to_string(i) + "\r\n");
          }
          textio::normal_end();
        },
        ExitedWithCode(0), "^$");
    // Read in the parent after the child has ended, so the comparison sees what normal_end() left
    // in the file.
    EXPECT_EQ(read_file(report), expected) << records;
  }
}

TEST_F(UnitOutput, FailureBeforeTheFirstRecordLeavesOldFilesUnchanged) {
  write_file(folder_ + "/report.txt", "old report\r\n");
  write_file(folder_ + "/ARCFILE", "old grid\r\n");
  // Connecting a unit must not empty its file, since a run can still fail before it has anything
  // to write. Old contents may go only once a record is made.
  EXPECT_EXIT(
      {
        connect(11, folder_ + "/missing-input");
        connect(12, folder_ + "/report.txt");
        connect(14, folder_ + "/ARCFILE");
        textio::fail(24, 11);
      },
      ExitedWithCode(24), "");
  EXPECT_EQ(read_file(folder_ + "/report.txt"), "old report\r\n");
  EXPECT_EQ(read_file(folder_ + "/ARCFILE"), "old grid\r\n");
  EXPECT_EQ(read_file(folder_ + "/missing-input"), "");
}

TEST_F(UnitOutput, CompletedRecordsSurviveAFailure) {
  const std::string big(100000, 'b');  // part of it reaches the file before the failure
  // The records alternate between two units and the run ends through a failure, so the failure
  // path has to write out what both units still hold, in the order made within each file.
  EXPECT_EXIT(
      {
        connect(12, folder_ + "/report.txt");
        connect(14, folder_ + "/ARCFILE");
        put_bytes(12, "first\r\n");
        put_bytes(14, "ncols 3\r\n");
        put_bytes(12, big);
        put_bytes(14, "1 2 3\r\n");
        textio::fail_bounds();
      },
      ExitedWithCode(161), "");
  EXPECT_EQ(read_file(folder_ + "/report.txt"), "first\r\n" + big);
  EXPECT_EQ(read_file(folder_ + "/ARCFILE"), "ncols 3\r\n1 2 3\r\n");
}

TEST_F(UnitOutput, InputFileIsNeverChanged) {
  const std::string input = folder_ + "/in.dat";
  write_file(input, "3\r\n4\r\n");
  // The unit is read to its end and the run then finishes normally, so the step that ends output
  // files after their last record must leave a unit that was only read alone.
  EXPECT_EXIT(
      {
        connect(11, input);
        std::string line;
        while (textio::next_line(11, line)) {
        }
        textio::normal_end();
      },
      ExitedWithCode(0), "^$");
  EXPECT_EQ(read_file(input), "3\r\n4\r\n");
}

// Refused at the end of the run, or once the held records pass 128 KiB: either
// way the grid record made before it is written and the one made after it is
// not, as if each had been written when made.
TEST_F(UnitOutput, RefusedWriteIs38AndNothingMadeAfterItIsWritten) {
  // /dev/full opens normally but refuses every write for lack of space. Three bytes can stay held
  // until normal_end(); 140,000 are past the limit of 131,072, so the refusal comes while the run
  // is still making records.
  for (const std::size_t size : {std::size_t{3}, std::size_t{140000}}) {
    EXPECT_EXIT(
        {
          connect(12, "/dev/full");
          connect(14, folder_ + "/ARCFILE");
          put_bytes(14, "grid\r\n");
          put_bytes(12, std::string(size, 'r'));
          put_bytes(14, "after\r\n");
          textio::normal_end();
        },
        ExitedWithCode(38),
        "^drawdown: No space left on device\n" +
            severe(38, "error during write, unit 12, file /dev/full"))
        << size;
    EXPECT_EQ(read_file(folder_ + "/ARCFILE"), "grid\r\n") << size;
  }
}

// A record refused before another failure is the run's failure: it came first.
TEST_F(UnitOutput, ARefusedRecordBeforeAFailureIsTheFailure) {
  // The record for /dev/full comes first here, so its refusal decides the exit code, 38 instead of
  // the 161 of fail_bounds(), and the later grid record must not reach its file.
  EXPECT_EXIT(
      {
        connect(12, "/dev/full");
        connect(14, folder_ + "/ARCFILE");
        put_bytes(12, "report\r\n");
        put_bytes(14, "grid\r\n");
        textio::fail_bounds();
      },
      ExitedWithCode(38),
      "^drawdown: No space left on device\n" +
          severe(38, "error during write, unit 12, file /dev/full"));
  EXPECT_EQ(read_file(folder_ + "/ARCFILE"), "");
}

TEST_F(UnitOutput, ConsoleGetsItsBytesAtOnce) {
  // The pipe does not block, so if the bytes were still held the read would fail at once instead
  // of waiting forever. The child leaves through _Exit, and only the 11 bytes already in the pipe
  // count.
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK) != 0 || ::dup2(fds[1], STDOUT_FILENO) < 0) std::_Exit(99);
        put_bytes(textio::kConsoleOut, " HOW MANY\r\n");
        char got[32] = {};
        const ssize_t n = ::read(fds[0], got, sizeof got);
        std::_Exit(n == 11 && std::string(got, 11) == " HOW MANY\r\n" ? 0 : 1);
      },
      ExitedWithCode(0), "");
}

TEST_F(UnitOutput, RefusedConsoleWriteIs38) {
  // Standard output is replaced in the child only. If put_bytes returned despite the refused
  // write, the child would exit with 0 and the test would fail.
  EXPECT_EXIT(
      {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) std::_Exit(99);
        put_bytes(textio::kConsoleOut, " X\r\n");
        std::_Exit(0);
      },
      ExitedWithCode(38),
      "^drawdown: No space left on device\n" +
          severe(38, "error during write, unit -1, file CONOUT$"));
}

// ---- Lines ------------------------------------------------------------------

using UnitNextLine = UnitTest;

// Collects lines until next_line returns false. A failed read does not end the loop this way: it
// ends the process with code 39.
std::vector<std::string> lines_of(int unit) {
  std::vector<std::string> lines;
  std::string line;
  while (textio::next_line(unit, line)) lines.push_back(line);
  return lines;
}

struct LineCase {
  const char* label;
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(UnitNextLine, SplitsAtLineFeeds) {
  // With its CR the first line fills exactly 65,536 bytes, so the pair is split between two reads
  // and the CR must not be taken as text.
  const std::string chunk_edge(65535, 'e');  // CR last in the first read, LF first in the next
  const std::string huge(1500000, 'h');
  // One CR directly before a line feed belongs to the line end; any other CR is kept, so
  // "a\rb\r\r\n" gives "a\rb\r". Text after the last line feed counts as a line, but a final line
  // feed adds no empty one. The s suffix keeps NULs inside the literals.
  const LineCase cases[] = {
      {"CR LF", "20\r\n30\r\n", {"20", "30"}},
      {"LF only", "20\n30\n", {"20", "30"}},
      {"lone CR", "a\rb\r\r\n", {"a\rb\r"}},
      {"NUL bytes", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}},
      {"8-bit bytes", "\xff\xfe\x80\r\n", {"\xff\xfe\x80"}},
      {"last line without LF", "1\r\nlast", {"1", "last"}},
      {"CR at the very end", "x\r", {"x\r"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"empty file", "", {}},
      {"CR LF across reads", chunk_edge + "\r\nnext\r\n", {chunk_edge, "next"}},
      {"1.5 MB line", "a\r\n" + huge + "\r\nz", {"a", huge, "z"}},
  };
  for (const LineCase& c : cases) {
    write_file(folder_ + "/in.dat", c.content);
    connect(11, folder_ + "/in.dat");
    EXPECT_EQ(lines_of(11), c.lines) << c.label;
    std::string line = "kept";
    // lines_of has already met the end once; this second call checks that asking again gives the
    // same answer.
    EXPECT_FALSE(textio::next_line(11, line)) << c.label << ": end of file stays";
    close_all(true);
  }
}

TEST_F(UnitNextLine, ConsoleInputIsStandardInput) {
  // The 23 bytes are 14 for the first line and 9 for the second, few enough for the pipe to take
  // without a reader. The child closes its write end before reading; otherwise the input would
  // never end and lines_of would wait forever.
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0 || ::dup2(fds[0], STDIN_FILENO) < 0) std::_Exit(99);
        static_cast<void>(::write(fds[1], "in.dat extra\r\nout.txt\r\n", 23));
        ::close(fds[1]);
        const std::vector<std::string> lines = lines_of(textio::kConsoleIn);
        std::_Exit(lines == std::vector<std::string>{"in.dat extra", "out.txt"} ? 0 : 1);
      },
      ExitedWithCode(0), "");
}

TEST_F(UnitNextLine, FailedReadIs39) {
  EXPECT_EXIT(
      {
        connect(11, "/proc/self/mem");  // reading from address 0 fails
        std::string line;
        textio::next_line(11, line);
      },
      ExitedWithCode(39), "^" + severe(39, "error during read, unit 11, file /proc/self/mem"));
  // A closed descriptor makes the read fail, which must be reported as an error and not taken for
  // the end of the input.
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        std::string line;
        textio::next_line(textio::kConsoleIn, line);
      },
      ExitedWithCode(39), "^" + severe(39, "error during read, unit -4, file CONIN$"));
}

}  // namespace
