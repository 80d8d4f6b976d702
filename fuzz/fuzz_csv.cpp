// The CSV reader behind read(): the input is the file's bytes. A file is
// either a matrix whose arrays hold rows x cols elements or a refusal whose
// message is valid UTF-8 (it is printed as a record). Either must be what a
// plain reader of the bytes in memory answers: the same matrix bit for bit,
// or the same refusal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/csv.h"
#include "platform/cli/parser.h"
#include "platform/cli/text.h"

namespace {

std::string g_path;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_csv: %s\n", what.c_str());
    std::abort();
}

// The whole file in memory, one row per line, each row parsed to the end
// before its width is compared with the first row's. Inputs stay far below
// the bounds on a file's size and a line's length.
cli::Value reference(std::string_view file) {
    std::vector<std::vector<cli::Number>> rows;
    size_t line_no = 0;
    while (!file.empty()) {
        const size_t nl = file.find('\n');
        std::string_view text = file.substr(0, nl);
        file.remove_prefix(nl == std::string_view::npos ? file.size() : nl + 1);
        if (++line_no == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        const std::string row_name = g_path + " row " + std::to_string(line_no);
        std::vector<cli::Number> row;
        for (size_t start = 0;;) {
            const size_t comma = text.find(',', start);
            const std::string_view cell = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
            const auto n = cli::parse_number(cell);
            if (!n)
                throw std::runtime_error(row_name + ", column " + std::to_string(row.size() + 1) +
                                         ": not a number: '" + cli::printable_bytes(cell) + "'");
            row.push_back(*n);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (!rows.empty() && row.size() != rows[0].size())
            throw std::runtime_error(row_name + ": " + std::to_string(row.size()) + " values, expected " +
                                     std::to_string(rows[0].size()));
        rows.push_back(std::move(row));
    }
    return cli::make_matrix(rows);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is a tmpfs: a file is written per input.
    char shm[] = "/dev/shm/fuzz_csv.XXXXXX", tmp[] = "/tmp/fuzz_csv.XXXXXX";
    char* path = access("/dev/shm", W_OK) == 0 ? shm : tmp;
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("fuzz_csv: scratch file");
        std::exit(1);
    }
    close(fd);
    g_path = path;
    std::atexit([] { std::remove(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) finding("cannot write the scratch file");
    std::string want_refusal;
    cli::Value want;
    try {
        want = reference(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error& e) {
        want_refusal = e.what();
    }
    try {
        const cli::Value v = cli::read_csv(g_path);
        if (v.kind != cli::Value::Kind::Matrix) finding("not a matrix");
        const size_t n = size_t(v.rows) * size_t(v.cols);
        if (v.rows < 0 || v.cols < 0 || v.mre.size() != n || (v.has_im ? v.mim.size() != n : !v.mim.empty()))
            finding("matrix " + std::to_string(v.rows) + "x" + std::to_string(v.cols) + " with arrays of " +
                    std::to_string(v.mre.size()) + " and " + std::to_string(v.mim.size()) + " elements");
        if (!want_refusal.empty()) finding("a matrix where the file is refused: " + want_refusal);
        if (v.rows != want.rows || v.cols != want.cols || v.has_im != want.has_im || !same_bits(v.mre, want.mre) ||
            !same_bits(v.mim, want.mim))
            finding("matrix " + std::to_string(v.rows) + "x" + std::to_string(v.cols) + " differs from the " +
                    std::to_string(want.rows) + "x" + std::to_string(want.cols) + " read in memory");
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        if (m.empty() || cli::invalid_utf8_offset(m) != std::string::npos)
            finding("message is not valid UTF-8: " + cli::printable_bytes(m));
        if (m != want_refusal) finding("refusal '" + cli::printable_bytes(m) + "', read in memory: '" +
                                       cli::printable_bytes(want_refusal) + "'");
    }
    return 0;
}
