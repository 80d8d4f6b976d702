// The CSV reader behind read(): the input is the file's bytes. A file is
// either a matrix whose arrays hold rows x cols elements or a refusal whose
// message is valid UTF-8 (it is printed as a record).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/cli/csv.h"
#include "platform/cli/text.h"

namespace {

std::string g_path;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_csv: %s\n", what.c_str());
    std::abort();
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
    try {
        const cli::Value v = cli::read_csv(g_path);
        if (v.kind != cli::Value::Kind::Matrix) finding("not a matrix");
        const size_t n = size_t(v.rows) * size_t(v.cols);
        if (v.rows < 0 || v.cols < 0 || v.mre.size() != n || (v.has_im ? v.mim.size() != n : !v.mim.empty()))
            finding("matrix " + std::to_string(v.rows) + "x" + std::to_string(v.cols) + " with arrays of " +
                    std::to_string(v.mre.size()) + " and " + std::to_string(v.mim.size()) + " elements");
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        if (m.empty() || cli::invalid_utf8_offset(m) != std::string::npos)
            finding("message is not valid UTF-8: " + cli::printable_bytes(m));
    }
    return 0;
}
