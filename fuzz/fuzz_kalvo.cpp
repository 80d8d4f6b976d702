// kalvo's statements: the input is statement text, one statement a line,
// read by the lexer and parser and evaluated against the built pack, as
// kalvo does. Every record, in both output forms, must be one object of
// valid UTF-8 ending in a newline, and no statement may leave a matrix
// unreleased.
//
// The run stays cheap and hermetic: a statement with a number between 1000
// and 1e299 is evaluated only up to its parse (the pack's own target covers
// sizes), and read() sees only the working directory's own files (a
// statement with a string holding '/' is not evaluated; the CSV reader has
// a target of its own).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "platform/cli/evaluator.h"
#include "platform/cli/format.h"
#include "platform/cli/lexer.h"
#include "platform/cli/pack_library.h"
#include "platform/cli/text.h"

namespace {

cli::PackLibrary* g_pack;
ufn::Host* g_host;

[[noreturn]] void finding(std::string_view line, const std::string& what) {
    std::fprintf(stderr, "fuzz_kalvo: statement '%s': %s\n", cli::printable_bytes(line).c_str(), what.c_str());
    std::abort();
}

// False when evaluating the line could be slow or read outside the
// working directory.
bool cheap_and_local(std::string_view line) {
    try {
        for (const cli::Token& t : cli::tokenize(line)) {
            const double x = std::fabs(t.number);
            if ((t.kind == cli::Tok::Number || t.kind == cli::Tok::Imag) && x > 1000 && x < 1e299) return false;
            if (t.kind == cli::Tok::String && t.text.find('/') != std::string::npos) return false;
        }
    } catch (const cli::SyntaxError&) {
        // The evaluator reports it as a fail record.
    }
    return true;
}

// One record in one output form, checked.
template <class Write>
void check_record(std::string_view line, const cli::Record& r, Write write, bool json) {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    if (!out) throw std::bad_alloc();
    write(out, r);
    std::fclose(out);
    const std::string text(buf, len);
    std::free(buf);
    if (cli::invalid_utf8_offset(text) != std::string::npos)
        finding(line, "record is not valid UTF-8: " + cli::printable_bytes(text));
    if (text.empty() || text.back() != '\n') finding(line, "record does not end in a newline");
    if (json && (text.front() != '{' || text.find('\n') != text.size() - 1 || text[text.size() - 2] != '}'))
        finding(line, "JSON record is not one object on one line: " + cli::printable_bytes(text));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_pack = new cli::PackLibrary(cli::default_pack_path());
    if (!g_pack->loaded()) {
        std::fprintf(stderr, "fuzz_kalvo: %s\n", g_pack->error().c_str());
        std::exit(1);
    }
    g_host = new ufn::Host;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    cli::Evaluator ev(*g_host, *g_pack);
    for (size_t start = 0; start <= input.size();) {
        const size_t nl = input.find('\n', start);
        const std::string_view line = input.substr(start, nl == std::string_view::npos ? nl : nl - start);
        start = nl == std::string_view::npos ? input.size() + 1 : nl + 1;
        if (!cheap_and_local(line)) continue;
        const std::optional<cli::Record> r = ev.run_line(line);
        if (!r) continue;
        if (r->leaked) finding(line, std::to_string(r->leaked) + " matrices left unreleased");
        check_record(line, *r, cli::write_json_record, true);
        check_record(line, *r, cli::write_human_record, false);
    }
    return 0;
}
