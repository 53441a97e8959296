#include "platform/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_line.h"
#include "platform/interrupt.h"

namespace slx {

Result<void> LineReader::fill() {
  const ssize_t n = retryOnInterrupt([&] { return ::read(fd_, buffer_.get() + end_, kCapacity - end_); });
  if (n < 0) {
    failed_ = true;
    return fileError("read", path_, errno);
  }
  if (n == 0) eof_ = true;
  end_ += static_cast<size_t>(n);
  return {};
}

Result<void> LineReader::next(std::optional<Line>* line) {
  line->reset();
  if (failed_) return {};
  bool overlong = false;  // a full buffer held no line feed: its bytes are gone
  size_t searched = begin_;
  for (;;) {
    char* base = buffer_.get();
    const void* lf = std::memchr(base + searched, '\n', end_ - searched);
    if (lf != nullptr || eof_) {
      if (lf == nullptr && begin_ == end_ && !overlong) return {};
      const size_t at = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : end_;
      std::string_view found(base + begin_, at - begin_);
      begin_ = lf ? at + 1 : end_;
      ++lineNumber_;
      if (found.ends_with('\r')) found.remove_suffix(1);
      if (overlong || found.size() > kLongestLine) line->emplace(Line{{}, lineNumber_, true});
      else line->emplace(Line{found, lineNumber_, false});
      return {};
    }
    if (begin_ > 0) {
      std::memmove(base, base + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == kCapacity) {
      overlong = true;
      end_ = 0;
    }
    searched = end_;
    if (Result<void> filled = fill(); !filled) return filled;
  }
}

}  // namespace slx
