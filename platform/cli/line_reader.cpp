/*
 * Cuts input into lines by taking chunks from a descriptor or a text and moving their pieces into
 * one line buffer. next() drives the work: it calls fill() when the chunk is used up and append()
 * for each piece. After a line is given up, skipping_ makes the following call discard its
 * remainder first.
 */
#include "platform/cli/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace cli {
namespace {

constexpr size_t kChunkBytes = size_t(1) << 16;

}  // namespace

LineReader::LineReader(int fd) : fd_(fd), buffer_(new char[kChunkBytes]) {}

LineReader::LineReader(std::string_view text) : text_(text) {}

bool LineReader::fill() {
    if (ended_) return false;
    if (fd_ < 0) {
        // The whole text becomes one chunk; the second call finds it empty and reports the end.
        chunk_ = text_;
        text_ = {};
        bytes_read_ += chunk_.size();
        ended_ = chunk_.empty();
        return !ended_;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get(), kChunkBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error_ = errno;
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        chunk_ = std::string_view(buffer_.get(), size_t(got));
        bytes_read_ += uint64_t(got);
        return true;
    }
}

bool LineReader::skip_line() {
    for (;;) {
        const size_t nl = chunk_.find('\n');
        if (nl != std::string_view::npos) {
            chunk_.remove_prefix(nl + 1);
            skipping_ = false;
            return true;
        }
        chunk_ = {};
        if (!fill()) return false;
    }
}

// The caller has already checked that the sum fits kMaxLineBytes; otherwise the clamped capacity
// could fall below need.
void LineReader::append(std::string_view part) {
    const size_t need = line_.size() + part.size();
    // Doubling, but never beyond the bound: a line near the bound takes
    // no more than the bound and the half it grew from.
    if (need > line_.capacity()) line_.reserve(std::min(std::max(need, 2 * line_.capacity()), kMaxLineBytes));
    line_.append(part);
}

LineReader::Status LineReader::next() {
    if (skipping_ && !skip_line()) return error_ ? Status::ReadError : Status::End;
    line_.clear();
    // A long line's buffer is not kept for the short ones after it.
    if (line_.capacity() > kChunkBytes) std::string().swap(line_);
    bool started = false;
    for (;;) {
        if (chunk_.empty() && !fill()) {
            if (error_) return Status::ReadError;
            // A last line without a newline still counts, but a final newline starts no extra
            // line: both "a\nb" and "a\nb\n" give two lines.
            if (!started) return Status::End;
            ++number_;
            return Status::Line;
        }
        started = true;
        const size_t nl = chunk_.find('\n');
        const std::string_view part = chunk_.substr(0, nl);
        if (line_.size() + part.size() > kMaxLineBytes) {
            ++number_;
            // The chunk is left unconsumed, so the status is returned before any more input is
            // read and skip_line() finds the newline even if it is already in this chunk.
            skipping_ = true;
            std::string().swap(line_);
            return Status::TooLong;
        }
        try {
            append(part);
        } catch (const std::bad_alloc&) {
            ++number_;
            skipping_ = true;
            std::string().swap(line_);
            return Status::NoMemory;
        }
        chunk_.remove_prefix(part.size());
        if (nl != std::string_view::npos) {
            chunk_.remove_prefix(1);
            ++number_;
            return Status::Line;
        }
    }
}

}  // namespace cli
