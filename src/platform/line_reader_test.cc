#include "platform/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/output.h"
#include "platform/result_testing.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

constexpr size_t kLongest = LineReader::kLongestLine;  // 65,535 bytes

// Runs of more than eight equal bytes shown as {c*N}, so that a failure on a
// 65,535-byte line stays readable while the comparison stays exact.
std::string abbreviate(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && text[j] == text[i]) ++j;
    if (j - i > 8) {
      out += "{" + std::string(1, text[i]) + "*" + std::to_string(j - i) + "}";
    } else {
      out.append(text.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

// Every outcome of the reader up to its end, one text each: "3:abc" for line
// 3 holding abc, "3:too long", "end", "<what went wrong>".
std::vector<std::string> readAll(int fd) {
  LineReader reader(fd, "list");
  std::vector<std::string> events;
  for (;;) {
    std::optional<LineReader::Line> line;
    if (Result<void> read = reader.next(&line); !read) {
      events.push_back(read.error().what);
      return events;
    }
    if (!line) {
      events.push_back("end");
      return events;
    }
    events.push_back(std::to_string(line->number) + ":" + (line->tooLong ? "too long" : abbreviate(line->text)));
  }
}

// How the bytes reach the reader: a regular (memory) file, a pipe filled as
// fast as the reader drains it, and a pipe that hands over only a few bytes per
// read, so that every buffer boundary falls somewhere else.
enum class Feed { File, Pipe, Trickle };

std::vector<std::string> readThrough(Feed feed, const std::string& content) {
  if (feed == Feed::File) {
    UniqueFd fd(::memfd_create("packages.list", MFD_CLOEXEC));
    if (!fd.valid()) return {"memfd_create: " + std::string(std::strerror(errno))};
    if (Result<void> written = writeAll(fd.get(), content, "memfd"); !written) return {written.error().what};
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return {"lseek: " + std::string(std::strerror(errno))};
    return readAll(fd.get());
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {"pipe2: " + std::string(std::strerror(errno))};
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  std::atomic<bool> readerDone{false};
  std::thread writer([&] {
    const size_t chunk = feed == Feed::Trickle ? 7 : content.size();
    for (size_t at = 0; at < content.size() && !readerDone; at += chunk) {
      if (!writeAll(writeEnd.get(), std::string_view(content).substr(at, chunk), "pipe")) break;
      // Wait until the reader has taken the chunk, so that no read finds more
      // than one chunk waiting.
      int queued = 0;
      while (feed == Feed::Trickle && !readerDone && ::ioctl(writeEnd.get(), FIONREAD, &queued) == 0 && queued > 0)
        std::this_thread::yield();
    }
    writeEnd.reset();
  });
  std::vector<std::string> events = readAll(readEnd.get());
  readerDone = true;
  // A reader that stopped early must not leave the writer blocked on a full pipe.
  readEnd.reset();
  writer.join();
  return events;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

class LineReaderFeed : public ::testing::TestWithParam<Feed> {
 protected:
  std::vector<std::string> read(const std::string& content) { return readThrough(GetParam(), content); }

  void SetUp() override {
    // The pipe's writer may outlive a reader that stops early.
    std::signal(SIGPIPE, SIG_IGN);
  }
};

TEST_P(LineReaderFeed, LineEnds) {
  const struct {
    std::string content;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"end"}},
      {"a b\nc d\n", {"1:a b", "2:c d", "end"}},
      {"a b\r\nc d\r\n", {"1:a b", "2:c d", "end"}},
      {"last without a line feed", {"1:last without a line feed", "end"}},
      {"a\nlast\r", {"1:a", "2:last", "end"}},
      // Only one carriage return, and only right before the line feed.
      {"a\rb\r\n", {"1:a\rb", "end"}},
      {"a\r\r\n", {"1:a\r", "end"}},
      {"\ra\n", {"1:\ra", "end"}},
      // Empty lines are lines.
      {"\n\n\nx", {"1:", "2:", "3:", "4:x", "end"}},
      {"a\n\r\nb", {"1:a", "2:", "3:b", "end"}},
      {"\r", {"1:", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.content), c.want) << abbreviate(c.content);
}

TEST_P(LineReaderFeed, LongestLineThatFits) {
  const std::string longest = repeat('x', kLongest);
  const std::string shown = "{x*" + std::to_string(kLongest) + "}";
  const struct {
    std::string content;
    std::vector<std::string> want;
  } cases[] = {
      {longest + "\nnext\n", {"1:" + shown, "2:next", "end"}},
      {longest, {"1:" + shown, "end"}},
      // The carriage return before the line feed is no 65,536th byte.
      {longest + "\r\nnext", {"1:" + shown, "2:next", "end"}},
      {longest + "\r", {"1:" + shown, "end"}},
      // The same after a short line, so the long one starts mid-buffer.
      {"ab\n" + longest + "\r\nnext", {"1:ab", "2:" + shown, "3:next", "end"}},
      {"ab\n" + longest + "\nnext", {"1:ab", "2:" + shown, "3:next", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.content), c.want) << abbreviate(c.content);
}

TEST_P(LineReaderFeed, OverlongLinesAreSkippedAndCounted) {
  const std::string longest = repeat('y', kLongest);
  const struct {
    std::string content;
    std::vector<std::string> want;
  } cases[] = {
      {repeat('x', kLongest + 1) + "\nnext\n", {"1:too long", "2:next", "end"}},
      {repeat('x', kLongest + 1), {"1:too long", "end"}},
      {repeat('x', kLongest + 1) + "\r\nnext", {"1:too long", "2:next", "end"}},
      // A carriage return that no line feed follows is part of the line.
      {repeat('x', kLongest) + "\ry\nnext", {"1:too long", "2:next", "end"}},
      {repeat('x', kLongest) + "\r\r\nnext", {"1:too long", "2:next", "end"}},
      // Several in a row, each counted, and the lines after them read whole,
      // the longest that fits included.
      {"a\n" + repeat('x', 70000) + "\n" + repeat('x', 3 * LineReader::kCapacity) + "\n" +
           repeat('x', kLongest + 1) + "\n" + longest + "\nz",
       {"1:a", "2:too long", "3:too long", "4:too long", "5:{y*65535}", "6:z", "end"}},
      // The line feed is the first byte of a fresh buffer.
      {repeat('x', 2 * LineReader::kCapacity) + "\nb", {"1:too long", "2:b", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.content), c.want) << abbreviate(c.content);
}

INSTANTIATE_TEST_SUITE_P(Feeds, LineReaderFeed, ::testing::Values(Feed::File, Feed::Pipe, Feed::Trickle),
                         [](const ::testing::TestParamInfo<Feed>& param) -> std::string {
                           switch (param.param) {
                             case Feed::File: return "File";
                             case Feed::Pipe: return "Pipe";
                             case Feed::Trickle: return "Trickle";
                           }
                           return "";
                         });

TEST(LineReader, ReadErrorIsReportedOnceAndEndsTheReading) {
  char dir[] = "/tmp/line_reader_test.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr) << std::strerror(errno);
  UniqueFd fd(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid()) << std::strerror(errno);
  EXPECT_EQ(readAll(fd.get()), std::vector<std::string>{"read list: is a directory"});

  // Done after its failure: no more lines, nothing more gone wrong.
  LineReader reader(fd.get(), "list");
  std::optional<LineReader::Line> line;
  EXPECT_EQ(words(reader.next(&line)), "read list: is a directory");
  EXPECT_EQ(words(reader.next(&line)), std::nullopt);
  EXPECT_EQ(line, std::nullopt);
  fd.reset();
  (void)::rmdir(dir);
}

}  // namespace
}  // namespace slx
