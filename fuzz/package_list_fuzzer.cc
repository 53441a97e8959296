// The package-list reader on any bytes, lines long and short, fed through a
// pipe in chunks of a size the input picks (so reads come back short, and a
// carriage return can end one read with its line feed in the next). Every
// line must come out exactly as a plain model of the line rules gives it:
// split at line feeds, one carriage return before the line end dropped, a
// line of more than 65,535 bytes passed over as too long; and the split of
// each line must keep to the single-blank rule.
//
// Input: byte 0 picks the chunk size; the rest is the file, in which the
// three bytes FF hi lo stand for the byte before them repeated hi*256+lo more
// times, so that a short input can make lines at and around the 64 KiB mark.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "freezing/package_scan.h"
#include "platform/line_reader.h"
#include "platform/output.h"
#include "platform/unique_fd.h"

namespace {

constexpr size_t kMaxFile = 256 * 1024;
constexpr size_t kMaxLine = slx::LineReader::kLongestLine;

[[noreturn]] void fail(const char* what, size_t lineNumber) {
  std::fprintf(stderr, "%s (line %zu)\n", what, lineNumber);
  std::abort();
}

std::string expand(std::string_view input) {
  std::string file;
  for (size_t i = 0; i < input.size() && file.size() < kMaxFile; ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == 0xFF && i + 2 < input.size()) {
      const size_t count = static_cast<unsigned char>(input[i + 1]) * 256u + static_cast<unsigned char>(input[i + 2]);
      file.append(std::min(count, kMaxFile - file.size()), file.empty() ? 'a' : file.back());
      i += 2;
    } else {
      file.push_back(static_cast<char>(byte));
    }
  }
  return file;
}

struct Expected {
  bool tooLong;
  std::string_view line;
};

std::vector<Expected> model(std::string_view file) {
  std::vector<Expected> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = file.size();
    std::string_view line = file.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({line.size() > kMaxLine, line});
    start = end + 1;
  }
  return lines;
}

// What the split must keep to, whatever the line: the name is the line up to
// its first blank, and the uid the field right after that blank.
void checkSplit(std::string_view line, size_t number) {
  const slx::PackageLine fields = slx::splitPackageLine(line);
  if (!line.starts_with(fields.name) || fields.name.find(' ') != std::string_view::npos)
    fail("the name is not the line up to its first blank", number);
  if (fields.name.size() == line.size()) {
    if (!fields.uid.empty()) fail("a uid on a line without a blank", number);
    return;
  }
  if (line[fields.name.size()] != ' ') fail("the name doesn't end at a blank", number);
  const std::string_view rest = line.substr(fields.name.size() + 1);
  if (!rest.starts_with(fields.uid) || fields.uid.find(' ') != std::string_view::npos)
    fail("the uid is not the field after the first blank", number);
  if (fields.uid.size() < rest.size() && rest[fields.uid.size()] != ' ') fail("the uid stops short of a blank", number);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A reader that stopped early must show as a mismatch, not kill the writer.
  ::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string file = expand(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  // At most 64 writes an input: each one costs the two threads a hand-over.
  const size_t chunk = std::max<size_t>(data[0] == 0 ? kMaxFile : data[0] * 263u, file.size() / 64 + 1);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::abort();
  }
  slx::UniqueFd readEnd(ends[0]);
  slx::UniqueFd writeEnd(ends[1]);
  std::thread writer([&writeEnd, &file, chunk] {
    for (size_t at = 0; at < file.size(); at += chunk) {
      if (!slx::writeAll(writeEnd.get(), std::string_view(file).substr(at, chunk), "pipe")) break;
    }
    writeEnd.reset();
  });

  const std::vector<Expected> expected = model(file);
  slx::LineReader reader(readEnd.get(), "packages.list");
  size_t index = 0;
  for (;;) {
    std::optional<slx::LineReader::Line> line;
    if (!reader.next(&line)) fail("a read error on a pipe", index + 1);
    if (!line) break;
    if (index == expected.size()) fail("more lines than the file holds", index + 1);
    if (line->number != index + 1) fail("a wrong line number", index + 1);
    if (expected[index].tooLong != line->tooLong) fail("a wrong line length verdict", index + 1);
    if (!line->tooLong) {
      if (line->text != expected[index].line) fail("a line came out changed", index + 1);
      checkSplit(line->text, index + 1);
    }
    ++index;
  }
  if (index != expected.size()) fail("fewer lines than the file holds", index + 1);
  readEnd.reset();
  writer.join();
  return 0;
}
