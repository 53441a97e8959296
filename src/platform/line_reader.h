#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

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

  struct Line {
    std::string_view text;  // valid until the next call; empty when too long
    size_t number;          // counted from 1
    bool tooLong;           // over kLongestLine bytes: passed over
  };

  // Reads the file open at `fd`; `path` names it in what went wrong.
  LineReader(int fd, std::string_view path) : fd_(fd), path_(path), buffer_(new char[kCapacity]) {}

  // The next line into *line, or nothing there at the end of the file.
  // Returns what went wrong when reading fails; the reader is then done.
  Result<void> next(std::optional<Line>* line);

 private:
  // Reads more bytes after the buffered ones.
  Result<void> fill();

  int fd_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  size_t lineNumber_ = 0;
};

}  // namespace slx
