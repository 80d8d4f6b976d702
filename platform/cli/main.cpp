// kalvo: the command-line host. Loads the function pack, then evaluates
// statements from -e options, a file or standard input, one record per
// statement, in the human form or as JSON lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/cli/evaluator.h"
#include "platform/cli/format.h"
#include "platform/cli/interrupt.h"
#include "platform/cli/line_reader.h"
#include "platform/cli/pack_library.h"
#include "platform/ufn/ufn_host.h"

namespace {

// Also the status when the pack cannot be loaded or the statement file cannot be read, that is,
// when no statement was run.
constexpr int kUsageError = 1;
constexpr int kSomeFailed = 2;

const char kUsage[] =
    "usage: kalvo [--json] [--seed N] [--pack PATH] (-e STATEMENT)... | FILE | --list\n"
    "  -e STATEMENT  evaluate STATEMENT (may be given several times)\n"
    "  FILE          evaluate the statements of FILE, one per line ('-' for standard input)\n"
    "  --json        print each record as one JSON object per line\n"
    "  --seed N      initial random seed (0 to 4294967295)\n"
    "  --pack PATH   load the pack from PATH\n"
    "  --list        list the pack's function table\n"
    "Without -e or FILE, statements are read from standard input.\n";

// An empty pack means the default path, and an empty file means standard input unless -e was
// given. seeded tells an explicit `--seed 0` from no seed at all.
struct Options {
    bool json = false;
    bool list = false;
    bool seeded = false;
    uint32_t seed = 0;
    std::string pack;
    std::vector<std::string> statements;
    std::string file;
};

int usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "kalvo: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return kUsageError;
}

// from_chars into an unsigned type takes neither a sign nor leading space. The p == end test
// refuses `12x`, and 4294967296 fails as out of range.
bool parse_seed(const std::string& s, uint32_t& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc() && p == end;
}

// 0 when the options were read; else the exit status.
int parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The option's value: the next argument, if there is one.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            // A negative value tells main to stop with status 0, since 0 itself means carry on.
            return -1;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "-e") {
            // value() moves i past the argument it returns, so the loop doesn't read it as an
            // option: `-e -1` evaluates `-1`.
            const char* v = value();
            if (!v) return usage("-e needs a statement");
            o.statements.push_back(v);
        } else if (a == "--seed") {
            const char* v = value();
            if (!v || !parse_seed(v, o.seed)) return usage("--seed needs a whole number from 0 to 4294967295");
            o.seeded = true;
        } else if (a == "--pack") {
            const char* v = value();
            if (!v) return usage("--pack needs a path");
            // A repeated --pack replaces the earlier path, whereas repeated -e options add up.
            o.pack = v;
        } else if (a.size() > 1 && a[0] == '-') {
            // The size test lets a lone `-` through to be stored as the file name for standard
            // input.
            return usage("unknown option " + a);
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return usage("only one statement file can be given");
        }
    }
    // These conflicts are tested after the loop so that the order of the arguments makes no
    // difference.
    if (!o.statements.empty() && !o.file.empty()) return usage("give statements with -e or in a file, not both");
    if (o.list && (!o.statements.empty() || !o.file.empty())) return usage("--list takes no statements");
    return 0;
}

// Sends what stdout holds on its way. False, after a message on standard
// error, when the output could not be written (a full disk, a closed
// descriptor): whatever was lost, the run has failed.
bool output_written() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int e = errno ? errno : EIO;
    std::fprintf(stderr, "kalvo: cannot write output: %s\n", std::strerror(e));
    return false;
}

// 0, or kUsageError when the table could not be written.
int list_table(const cli::PackLibrary& pack, bool json) {
    errno = 0;
    for (int i = 0; i < pack.count(); ++i) {
        const sFunctionEntry& e = pack.entry(i);
        const char* name = e.name && e.name->text ? e.name->text : "?";
        const char* form = cli::form_of(e.descriptor).name;
        if (json)
            std::printf("{\"index\":%d,\"name\":\"%s\",\"descriptor\":\"%s\",\"built\":%s}\n", i, name, form,
                        e.entry ? "true" : "false");
        else
            std::printf("%3d  %-12s %-24s %s\n", i, name, form, e.entry ? "built" : "not built");
    }
    return output_written() ? 0 : kUsageError;
}

cli::Record failed(std::string reason) {
    cli::Record r;
    r.failed = true;
    r.reason = std::move(reason);
    return r;
}

// Evaluates every line from the reader, each record written out before the
// next line is read. The exit status: 0 when every statement was evaluated,
// kSomeFailed when one failed, kUsageError when the input could not be read
// or the output not written (reading stops there).
int run_lines(cli::LineReader& in, const std::string& source, cli::Evaluator& ev, bool json) {
    bool ok = true;
    for (;;) {
        const cli::LineReader::Status status = in.next();
        if (status == cli::LineReader::Status::End) break;
        if (status == cli::LineReader::Status::ReadError) {
            std::fprintf(stderr, "kalvo: cannot read %s: %s\n", source.c_str(), std::strerror(in.error()));
            return kUsageError;
        }
        std::optional<cli::Record> r;
        try {
            if (status == cli::LineReader::Status::TooLong)
                r = failed("line " + std::to_string(in.number()) + ": longer than " +
                           std::to_string(cli::LineReader::kMaxLineBytes) + " bytes");
            else if (status == cli::LineReader::Status::NoMemory)
                r = failed("out of memory");
            else
                r = ev.run_line(in.line());
        } catch (const std::bad_alloc&) {
            r = failed("out of memory");
        }
        if (!r) continue;
        ok = ok && !r->failed;
        errno = 0;
        if (json)
            cli::write_json_record(stdout, *r);
        else
            cli::write_human_record(stdout, *r);
        if (!output_written()) return kUsageError;
    }
    return ok ? 0 : kSomeFailed;
}

// The -e statements, one after another as the lines of one text.
std::string joined_lines(const std::vector<std::string>& statements) {
    std::string text;
    for (const std::string& s : statements) {
        if (!text.empty()) text += '\n';
        text += s;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int rc = parse_options(argc, argv, o); rc != 0) return rc > 0 ? rc : output_written() ? 0 : kUsageError;

    const cli::PackLibrary pack(o.pack.empty() ? cli::default_pack_path() : o.pack);
    if (!pack.loaded()) {
        std::fprintf(stderr, "kalvo: %s\n", pack.error().c_str());
        return kUsageError;
    }
    if (o.list) return list_table(pack, o.json);

    ufn::Host host;
    if (o.seeded) host.set_seed(o.seed);
    cli::install_interrupt_handler(host);
    cli::Evaluator ev(host, pack);

    int status = 0;
    if (!o.statements.empty()) {
        const std::string text = joined_lines(o.statements);
        cli::LineReader in{std::string_view(text)};
        status = run_lines(in, "the -e statements", ev, o.json);
    } else if (!o.file.empty() && o.file != "-") {
        struct stat st {};
        const int fd = ::open(o.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
        if (fd < 0 || S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "kalvo: cannot read %s: %s\n", o.file.c_str(), std::strerror(errno));
            if (fd >= 0) ::close(fd);
            return kUsageError;
        }
        cli::LineReader in(fd);
        status = run_lines(in, o.file, ev, o.json);
        ::close(fd);
    } else {
        cli::LineReader in(STDIN_FILENO);
        status = run_lines(in, "standard input", ev, o.json);
    }
    // Whatever is still buffered must reach the output too.
    if (status != kUsageError && !output_written()) return kUsageError;
    return status;
}
