#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace slx {

// Reads a file line by line through one fixed buffer, never holding more
// than kCapacity bytes: a line ends at a line feed (one carriage return right
// before it is dropped, as is one at the very end of the file), and the last
// line needs no line feed. A line longer than kCapacity - 1 bytes, its line
// end not counted, is passed over and reported as too long.
class LineReader {
 public:
  static constexpr size_t kCapacity = 64 * 1024;

  enum class Status { Line, TooLong, End, Error };

  explicit LineReader(int fd) : fd_(fd), buffer_(new char[kCapacity]) {}

  // Line: *line holds the line until the next call. TooLong: the line was
  // skipped. Error: reading failed with error(); the reader is done.
  Status next(std::string_view* line);

  // Number of the line just returned or skipped, counted from 1.
  size_t lineNumber() const { return lineNumber_; }
  int error() const { return error_; }

 private:
  // Reads more bytes after the buffered ones. Returns false on a read error.
  bool fill();
  // Reads past the rest of an overlong line, up to and including its line feed.
  bool discardRestOfLine();

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  size_t lineNumber_ = 0;
  int error_ = 0;
};

}  // namespace slx
