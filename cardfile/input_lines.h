// The lines of an input file, read in large blocks, each with its number:
// what the CSV and vCard readers take their text from.
#pragma once

#include <cstddef>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

namespace morvane::exchange {

// Physical lines of the input with their numbers and the byte offsets they
// span, without their ends (LF, CR LF, a CR alone, or CRs before an LF as
// some phones write them). Reads the stream in large blocks. The offsets
// are exact for a line whose end does not straddle two blocks (always,
// with a block larger than the input).
class LineSource {
 public:
  explicit LineSource(std::istream& in, std::size_t block = kBlock) : in_(in), buffer_(block) {}
  bool Next(std::string& line) {
    if (has_peek_) {
      has_peek_ = false;
      line.swap(peek_);  // both keep their buffers
      begin_ = peek_begin_;
      end_offset_ = peek_end_;
      ++number_;
      return true;
    }
    if (!ReadLine(line, begin_, end_offset_)) return false;
    ++number_;
    if (number_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return true;
  }
  // Looks at the next line without taking it.
  const std::string* Peek() {
    if (!has_peek_) {
      if (!ReadLine(peek_, peek_begin_, peek_end_)) return nullptr;
      if (number_ == 0 && peek_.compare(0, 3, "\xEF\xBB\xBF") == 0) peek_.erase(0, 3);
      has_peek_ = true;
    }
    return &peek_;
  }
  int Number() const { return number_; }
  // Where the line last taken begins, and where its end ends.
  std::size_t Begin() const { return begin_; }
  std::size_t End() const { return end_offset_; }
  bool Failed() const { return in_.bad(); }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  bool Fill() {
    if (!in_) return false;
    base_ += end_;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    pos_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
  }
  // One line without its end; false at the end of the input. A last line
  // without an end counts.
  bool ReadLine(std::string& line, std::size_t& begin, std::size_t& finish) {
    line.clear();
    bool any = false;
    bool first = true;
    for (;;) {
      if (pos_ == end_ && !Fill()) break;
      if (after_cr_) {  // the rest of a line end split over two blocks
        while (pos_ < end_ && buffer_[pos_] == '\r') ++pos_;
        if (pos_ == end_) continue;
        after_cr_ = false;
        if (buffer_[pos_] == '\n' && ++pos_ == end_) continue;
      }
      if (first) begin = base_ + pos_;
      first = false;
      const char* start = buffer_.data() + pos_;
      const std::size_t left = end_ - pos_;
      const void* nl = std::memchr(start, '\n', left);
      const std::size_t span =
          nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : left;
      const void* cr = std::memchr(start, '\r', span);
      if (cr != nullptr) {
        const auto n = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
        line.append(start, n);
        pos_ += n + 1;
        while (pos_ < end_ && buffer_[pos_] == '\r') ++pos_;  // CR CR LF
        if (pos_ == end_) after_cr_ = true;
        else if (buffer_[pos_] == '\n')
          ++pos_;
        any = true;
        break;
      }
      if (nl != nullptr) {
        line.append(start, span);
        pos_ += span + 1;
        any = true;
        break;
      }
      line.append(start, left);
      pos_ = end_;
      any = true;
    }
    finish = base_ + pos_;
    return any;
  }

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::size_t base_ = 0;  // offset of the block's first byte
  std::size_t begin_ = 0, end_offset_ = 0, peek_begin_ = 0, peek_end_ = 0;
  std::string peek_;
  bool has_peek_ = false;
  bool after_cr_ = false;  // the last line ended in a CR at the end of a block
  int number_ = 0;
};

}  // namespace morvane::exchange
