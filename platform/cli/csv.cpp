// The CSV reader behind read("file.csv"): one row per line, cells split at
// commas, each cell a number literal. Only regular files are read, within
// bounds on the file's size and on the length of a line.
#include "platform/cli/csv.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/cli/parser.h"
#include "platform/cli/text.h"

namespace cli {
namespace {

constexpr size_t kMaxFileBytes = size_t(1) << 30;
// Bounds the buffer that collects one line, so a file without newlines is refused long before the
// file limit is reached.
constexpr size_t kMaxLineBytes = size_t(64) << 20;

// Lets unique_ptr close the file, also when fail() throws in the middle of reading.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Splits at every comma, without quoting rules. The last cell is the one with no comma after it,
// so "1,2," has three cells, the third empty. Row and column numbers in the message count from 1.
std::vector<Number> parse_row(const std::string& path, std::string_view line, size_t row_no) {
    std::vector<Number> row;
    size_t start = 0;
    for (size_t col_no = 1;; ++col_no) {
        const size_t comma = line.find(',', start);
        const std::string_view cell =
            line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto n = parse_number(cell);
        if (!n)
            fail(path + " row " + std::to_string(row_no) + ", column " + std::to_string(col_no) +
                 ": not a number: '" + printable_bytes(cell) + "'");
        row.push_back(*n);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return row;
}

}  // namespace

Value read_csv(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) fail("cannot read " + path + ": " + std::strerror(EISDIR));
    // Tested before fopen, because opening a named pipe for reading would block until a writer
    // appears.
    if (!S_ISREG(st.st_mode)) fail("cannot read " + path + ": not a regular file");
    if (uint64_t(st.st_size) > kMaxFileBytes)
        fail("cannot read " + path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) fail("cannot read " + path + ": " + std::strerror(errno));

    std::vector<std::vector<Number>> rows;
    std::string line;
    size_t line_no = 0, total = 0;
    // Ends the line collected so far. Blank lines are counted but add no row, so the numbers in
    // messages are line numbers of the file.
    const auto finish_line = [&] {
        ++line_no;
        std::string_view text(line);
        // A byte-order mark may open the file.
        if (line_no == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        // The carriage return counts as blank, so an empty line of a CRLF file is skipped too.
        if (text.find_first_not_of(" \t\r") != std::string_view::npos) {
            std::vector<Number> row = parse_row(path, text, line_no);
            // The first non-blank line sets the width that each later row must match.
            if (!rows.empty() && row.size() != rows[0].size())
                fail(path + " row " + std::to_string(line_no) + ": " + std::to_string(row.size()) +
                     " values, expected " + std::to_string(rows[0].size()));
            rows.push_back(std::move(row));
        }
        line.clear();
    };
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        total += got;
        // Counted again while reading, since the file can grow after stat reported its size.
        if (total > kMaxFileBytes)
            fail("cannot read " + path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
        // A line may span several reads: with "1,2\n3," and then "4\n", the tail "3," waits in
        // line until the next chunk completes it as "3,4".
        for (std::string_view chunk(buf, got); !chunk.empty();) {
            const size_t nl = chunk.find('\n');
            const std::string_view part = chunk.substr(0, nl);
            // line_no counts finished lines, hence the + 1 for the one still being collected. The
            // test comes before the append, so line never grows past the limit.
            if (line.size() + part.size() > kMaxLineBytes)
                fail(path + " row " + std::to_string(line_no + 1) + ": longer than " +
                     std::to_string(kMaxLineBytes) + " bytes");
            line.append(part);
            if (nl == std::string_view::npos) break;
            finish_line();
            chunk.remove_prefix(nl + 1);
        }
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(f.get())) fail("cannot read " + path + ": " + std::strerror(errno));
    // A last line without a newline has not been finished by the loop.
    if (!line.empty()) finish_line();
    return make_matrix(rows);
}

}  // namespace cli
