// Lines of a file descriptor or of a text in memory, each at most
// kMaxLineBytes long: kalvo's statements and the CSV reader's rows. A
// longer line is reported once its bound is crossed and its remaining bytes
// are skipped without being kept, so that input without line breaks (a
// device such as /dev/zero) is read in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cli {

class LineReader {
public:
    static constexpr size_t kMaxLineBytes = size_t(64) << 20;

    // Reads the descriptor, which the caller keeps open, as data arrives
    // (a terminal or a pipe line by line).
    explicit LineReader(int fd);
    // Reads the text, which must outlive the reader.
    explicit LineReader(std::string_view text);

    enum class Status {
        Line,       // line() holds the line, without its '\n'
        TooLong,    // the line is longer than kMaxLineBytes; it is skipped
        NoMemory,   // the line's buffer could not be had; it is skipped
        ReadError,  // reading failed: error() holds errno; nothing follows
        End,
    };
    Status next();

    // The line of the last Line status; valid until the next call.
    std::string_view line() const { return line_; }
    // The 1-based number of the line the last status is about.
    size_t number() const { return number_; }
    int error() const { return error_; }
    // Bytes taken from the descriptor or the text so far.
    uint64_t bytes_read() const { return bytes_read_; }

private:
    // More input into chunk_; false at the end or on a read error.
    bool fill();
    // Passes over the rest of a skipped line; false when the input ended first.
    bool skip_line();
    // Appends part to line_, its capacity growing at most to the bound.
    void append(std::string_view part);

    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::string_view text_;     // unread text (text mode)
    std::string_view chunk_;    // input not yet consumed
    std::string line_;
    bool skipping_ = false;
    bool ended_ = false;
    size_t number_ = 0;
    int error_ = 0;
    uint64_t bytes_read_ = 0;
};

}  // namespace cli
