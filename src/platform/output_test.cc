#include "platform/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "platform/result_testing.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

TEST(WriteAll, DeliversEveryByteThroughAPipeThatTakesThemInParts) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  std::string sent(1 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);

  std::string received;
  std::thread reader([&] { received = drain(readEnd.get()); });
  const std::optional<std::string> failure = words(writeAll(writeEnd.get(), sent, "pipe"));
  writeEnd.reset();
  reader.join();
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteAll, ReportsARefusingDescriptor) {
  std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0) << std::strerror(errno);
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  readEnd.reset();
  EXPECT_EQ(words(writeAll(writeEnd.get(), "lost", "pipe")), "write pipe: broken pipe");
}

// Standard output redirected into a memory file for the length of a test.
class CapturedStdout {
 public:
  CapturedStdout() : file_(::memfd_create("stdout", MFD_CLOEXEC)), saved_(::dup(STDOUT_FILENO)) {
    ok_ = file_.valid() && saved_.valid() && ::dup2(file_.get(), STDOUT_FILENO) == STDOUT_FILENO;
  }
  ~CapturedStdout() { (void)::dup2(saved_.get(), STDOUT_FILENO); }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  bool ok() const { return ok_; }
  std::string text() const {
    if (::lseek(file_.get(), 0, SEEK_SET) != 0) return "lseek: " + std::string(std::strerror(errno));
    return drain(file_.get());
  }

 private:
  UniqueFd file_;
  UniqueFd saved_;
  bool ok_ = false;
};

TEST(PrintLine, EachLineReachesStandardOutputAtOnce) {
  CapturedStdout out;
  ASSERT_TRUE(out.ok()) << std::strerror(errno);
  printLine("com.a uid:10123");
  // Nothing is held back: the line is in the file before the next call.
  EXPECT_EQ(out.text(), "com.a uid:10123\n");
  printLine("");
  printLine("[0#com.a 0#com.b]");
  EXPECT_EQ(out.text(), "com.a uid:10123\n\n[0#com.a 0#com.b]\n");
}

// A line goes out with its line feed in one write of a copy as long as the
// line: short, page-sized and long lines alike come out whole.
TEST(PrintLine, LinesOfAnyLengthComeOutWhole) {
  for (size_t length : {size_t{2}, size_t{4096}, size_t{100000}}) {
    CapturedStdout out;
    ASSERT_TRUE(out.ok()) << std::strerror(errno);
    std::string text(length, 'x');
    text.front() = '[';
    text.back() = ']';
    printLine(text);
    EXPECT_EQ(out.text(), text + "\n") << length;
  }
}

}  // namespace
}  // namespace slx
