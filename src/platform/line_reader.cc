#include "platform/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace slx {
namespace {

std::string_view dropCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool LineReader::fill() {
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.get() + end_, kCapacity - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<size_t>(n);
    return true;
  }
}

bool LineReader::discardRestOfLine() {
  begin_ = end_ = 0;
  for (;;) {
    if (!fill()) return false;
    if (eof_) return true;
    if (void* lf = std::memchr(buffer_.get(), '\n', end_)) {
      begin_ = static_cast<size_t>(static_cast<char*>(lf) - buffer_.get()) + 1;
      return true;
    }
    end_ = 0;
  }
}

LineReader::Status LineReader::next(std::string_view* line) {
  if (error_ != 0) return Status::Error;
  size_t searched = begin_;
  for (;;) {
    char* base = buffer_.get();
    if (void* lf = std::memchr(base + searched, '\n', end_ - searched)) {
      const size_t at = static_cast<size_t>(static_cast<char*>(lf) - base);
      *line = dropCarriageReturn(std::string_view(base + begin_, at - begin_));
      begin_ = at + 1;
      ++lineNumber_;
      return Status::Line;
    }
    if (eof_) {
      if (begin_ == end_) return Status::End;
      *line = dropCarriageReturn(std::string_view(base + begin_, end_ - begin_));
      begin_ = end_;
      ++lineNumber_;
      return Status::Line;
    }
    if (begin_ > 0) {
      std::memmove(base, base + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == kCapacity) {
      // A full buffer without a line feed: the line is too long, unless its
      // last byte is a carriage return that the next byte, a line feed, turns
      // into the line's end.
      ++lineNumber_;
      if (base[kCapacity - 1] == '\r') {
        char peek;
        ssize_t n;
        do {
          n = ::read(fd_, &peek, 1);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
          error_ = errno;
          return Status::Error;
        }
        if (n == 0 || peek == '\n') {
          eof_ = n == 0;
          *line = std::string_view(base, kCapacity - 1);
          begin_ = end_ = 0;
          return Status::Line;
        }
      }
      if (!discardRestOfLine()) return Status::Error;
      return Status::TooLong;
    }
    searched = end_;
    if (!fill()) return Status::Error;
  }
}

}  // namespace slx
