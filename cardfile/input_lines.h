// The lines of an input file, read in large blocks, each with its number:
// what the CSV and vCard readers take their text from.
#pragma once

#include <cstddef>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

namespace morvane::exchange {

// Physical lines of the input with their numbers, without their ends (LF,
// CR LF or CR). Reads the stream in large blocks.
class LineSource {
 public:
  explicit LineSource(std::istream& in) : in_(in), buffer_(kBlock) {}
  bool Next(std::string& line) {
    if (has_peek_) {
      has_peek_ = false;
      line.swap(peek_);  // both keep their buffers
      ++number_;
      return true;
    }
    if (!ReadLine(line)) return false;
    ++number_;
    if (number_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return true;
  }
  // Looks at the next line without taking it.
  const std::string* Peek() {
    if (!has_peek_) {
      if (!ReadLine(peek_)) return nullptr;
      if (number_ == 0 && peek_.compare(0, 3, "\xEF\xBB\xBF") == 0) peek_.erase(0, 3);
      has_peek_ = true;
    }
    return &peek_;
  }
  int Number() const { return number_; }
  bool Failed() const { return in_.bad(); }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  bool Fill() {
    if (!in_) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    pos_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
  }
  // One line without its end (LF, CR LF or a CR alone, as files from older
  // systems have); false at the end of the input. A last line without an
  // end counts.
  bool ReadLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == end_ && !Fill()) break;
      if (after_cr_) {  // the LF of a CR LF split over two blocks
        after_cr_ = false;
        if (buffer_[pos_] == '\n' && ++pos_ == end_) continue;
      }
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
    return any;
  }

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::string peek_;
  bool has_peek_ = false;
  bool after_cr_ = false;  // the last line ended in a CR at the end of a block
  int number_ = 0;
};

}  // namespace morvane::exchange
