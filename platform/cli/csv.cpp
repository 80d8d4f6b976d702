// The CSV reader behind read("file.csv"): one row per line, cells split at
// commas, each cell a number literal. Only regular files are read, within
// bounds on the file's size and on the length of a line.
//
// The file is read twice: a first pass counts the rows, so that the second
// can parse every cell straight into its place in the column-major matrix.
// Reading takes the matrix and one line's buffer, nothing per row. The
// first pass counts only the rows as wide as the first (by their commas),
// so that a file whose later rows differ is refused without a matrix sized
// by rows it would never fill.
#include "platform/cli/csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/cli/line_reader.h"
#include "platform/cli/parser.h"
#include "platform/cli/text.h"

namespace cli {
namespace {

constexpr size_t kMaxFileBytes = size_t(1) << 30;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

// One pass over the file's lines: the row text of each non-blank line
// goes to on_row(text, line number), which answers false to stop. Stops
// too at the first line that is too long or lies beyond the size bound: a
// counting pass just stops there, the parsing pass (strict) refuses the
// file.
template <class OnRow>
void each_row(const std::string& path, int fd, bool strict, OnRow on_row) {
    LineReader in(fd);
    const auto too_large = [&] {
        fail("cannot read " + path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
    };
    for (;;) {
        const LineReader::Status status = in.next();
        if (status == LineReader::Status::ReadError) fail("cannot read " + path + ": " + std::strerror(in.error()));
        if (in.bytes_read() > kMaxFileBytes) return strict ? too_large() : void();
        if (status == LineReader::Status::End) return;
        if (status == LineReader::Status::NoMemory) throw std::bad_alloc();
        if (status == LineReader::Status::TooLong) {
            if (!strict) return;
            fail(path + " row " + std::to_string(in.number()) + ": longer than " +
                 std::to_string(LineReader::kMaxLineBytes) + " bytes");
        }
        std::string_view text = in.line();
        // A byte-order mark may open the file.
        if (in.number() == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (text.find_first_not_of(" \t\r") != std::string_view::npos && !on_row(text, in.number())) return;
    }
}

// Parses the cells of one row, handing each to put(column index, number);
// answers the row's cell count.
template <class Put>
size_t parse_row(const std::string& path, std::string_view line, size_t row_no, Put put) {
    size_t start = 0;
    for (size_t col = 0;; ++col) {
        const size_t comma = line.find(',', start);
        const std::string_view cell =
            line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto n = parse_number(cell);
        if (!n)
            fail(path + " row " + std::to_string(row_no) + ", column " + std::to_string(col + 1) +
                 ": not a number: '" + printable_bytes(cell) + "'");
        put(col, *n);
        if (comma == std::string_view::npos) return col + 1;
        start = comma + 1;
    }
}

}  // namespace

Value read_csv(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) fail("cannot read " + path + ": " + std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) fail("cannot read " + path + ": not a regular file");
    if (uint64_t(st.st_size) > kMaxFileBytes)
        fail("cannot read " + path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
    // What is opened is checked again: the path may name another file by
    // now, and the two passes need a regular file (a pipe cannot be read
    // twice). Without blocking, a FIFO put there is opened and refused.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) fail("cannot read " + path + ": " + std::strerror(errno));
    if (::fstat(file.fd, &st) != 0) fail("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail("cannot read " + path + ": not a regular file");

    // Every comma splits a cell: a row's commas give its width.
    const auto width = [](std::string_view text) { return size_t(std::count(text.begin(), text.end(), ',')) + 1; };
    size_t rows = 0, cols = 0;
    each_row(path, file.fd, false, [&](std::string_view text, size_t) {
        if (rows == 0) cols = width(text);
        else if (width(text) != cols) return false;
        ++rows;
        return true;
    });
    if (::lseek(file.fd, 0, SEEK_SET) != 0) fail("cannot read " + path + ": " + std::strerror(errno));

    Value m;
    m.kind = Value::Kind::Matrix;
    size_t row = 0;
    const auto put = [&](size_t col, const Number& x) {
        // Cells beyond the counted rows or the width are refused once their
        // row is parsed.
        if (row >= rows || col >= cols) return;
        const size_t at = col * rows + row;
        m.mre[at] = x.re;
        if (x.complex && !m.has_im) {
            m.mim.assign(m.mre.size(), 0.0);
            m.has_im = true;
        }
        if (m.has_im) m.mim[at] = x.im;
    };
    const auto no_put = [](size_t, const Number&) {};
    each_row(path, file.fd, true, [&](std::string_view text, size_t line_no) {
        if (row == 0) {
            // The first row's cells are numbers before a matrix is sized by them.
            if (width(text) != cols) fail("cannot read " + path + ": changed while being read");
            parse_row(path, text, line_no, no_put);
            m.mre.assign(rows * cols, 0.0);
        }
        const size_t count = parse_row(path, text, line_no, put);
        if (count != cols)
            fail(path + " row " + std::to_string(line_no) + ": " + std::to_string(count) + " values, expected " +
                 std::to_string(cols));
        // A file that grew between the passes has rows that were not counted.
        if (row == rows) fail("cannot read " + path + ": changed while being read");
        ++row;
        return true;
    });
    if (row != rows) fail("cannot read " + path + ": changed while being read");
    m.rows = int(rows);
    m.cols = int(cols);
    return m;
}

}  // namespace cli
