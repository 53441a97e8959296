#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace slx {

// Reads a file line by line through one fixed buffer, never holding more
// than kCapacity bytes: a line ends at a line feed (one carriage return right
// before it is dropped, as is one at the very end of the file), and the last
// line needs no line feed. A line longer than kLongestLine bytes, its line end
// not counted, is passed over and reported as too long.
//
// Not getdelim: it grows its buffer to the longest line, and a file of one
// 100 MB line would take 100 MB. fgets stays bounded but can't say how many
// bytes it read when a line holds a NUL byte.
class LineReader {
 public:
  static constexpr size_t kLongestLine = 65535;
  // The longest line with its carriage return and line feed, so that whether
  // a line fits shows once its line feed is in the buffer.
  static constexpr size_t kCapacity = kLongestLine + 2;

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

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  size_t lineNumber_ = 0;
  int error_ = 0;
};

}  // namespace slx
