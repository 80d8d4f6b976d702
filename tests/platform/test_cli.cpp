// The command-line host end to end: build/bin/kalvo run as a child process,
// its records in both output forms, its exit status, the function table
// listing, variables, CSV input, and calls into whichever functions the
// pack has built.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Builds shell commands around the kalvo binary, runs each to its end through popen, and checks
// the captured standard output and exit status. kalvo() does the running; json() passes statements
// as -e arguments, and json_stdin() feeds them through a temporary file. table() parses the
// listing, so tests can loop over the functions or skip those not built. Each run is a new
// process, so variables, the seed and the default window last only for the statements of one call.
// The status stays -1 when the shell cannot be started.
struct Outcome {
    std::string out;
    int status = -1;
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

// Within single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and opens a new one. Thus it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs kalvo with the given arguments (each quoted for the shell) and an
// optional shell redirection.
Outcome kalvo(const std::vector<std::string>& args, const std::string& redirect = "") {
    std::string cmd = quote(std::string(KALVO_BIN_DIR) + "/kalvo");
    // append, not " " + quote(a): GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    for (const auto& a : args) cmd.append(" ").append(quote(a));
    cmd += " " + redirect + " 2>/dev/null";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// All statements run in order in one process, so later ones see the variables of earlier ones, and
// the one status covers the whole run.
Outcome json(const std::vector<std::string>& statements) {
    std::vector<std::string> args = {"--json"};
    for (const auto& s : statements) {
        args.push_back("-e");
        args.push_back(s);
    }
    return kalvo(args);
}

struct Entry {
    int index;
    std::string name, descriptor;
    bool built;
};

// Whitespace-separated fields of a line.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string w; in >> w;) f.push_back(w);
    return f;
}

// The table as `--list --json` prints it.
std::vector<Entry> table() {
    std::vector<Entry> t;
    for (const auto& l : kalvo({"--list", "--json"}).lines()) {
        int index = -1;
        char name[64] = {}, descriptor[64] = {}, built[8] = {};
        // The widths 63, 63 and 7 leave room for the closing NUL in the arrays above. A line that
        // does not yield all four fields is dropped silently, which is why callers check the size
        // of the table before they index it.
        if (std::sscanf(l.c_str(), R"({"index":%d,"name":"%63[^"]","descriptor":"%63[^"]","built":%7[a-z]})",
                        &index, name, descriptor, built) == 4)
            t.push_back({index, name, descriptor, std::string(built) == "true"});
    }
    return t;
}

// Looks at the first key and the closing brace only; it does not check that what lies between is
// well-formed JSON.
bool is_record(const std::string& line, std::initializer_list<const char*> kinds) {
    for (const char* k : kinds)
        if (line.starts_with(std::string("{\"") + k + "\":") && line.ends_with("}")) return true;
    return false;
}

std::string temp_file(const std::string& name, const std::string& text) {
    // The process id keeps test processes running at the same time apart. Within one process the
    // same name gives the same path and overwrites the file; callers remove it.
    const std::string path = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_" + name;
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before a child process opens the file. NUL bytes in the text are written too.
    std::ofstream(path) << text;
    return path;
}

TEST(KalvoList, ShowsTheWholeTable) {
    const Outcome human = kalvo({"--list"});
    EXPECT_EQ(human.status, 0);
    const auto lines = human.lines();
    ASSERT_EQ(lines.size(), 73u);
    for (const auto& [i, name, descriptor] : {std::tuple{0, "bandpass", "Variable_to_Any"},
                                              std::tuple{66, "triangular", "Any_to_Any"},
                                              std::tuple{72, "yulew", "Any_Any_to_Any"}}) {
        // The state is the last column, and "not built" splits into two fields, so a line has four
        // fields for a built function and five for the others.
        const auto f = fields(lines[i]);
        ASSERT_GE(f.size(), 4u) << lines[i];
        EXPECT_EQ(f[0], std::to_string(i));
        EXPECT_EQ(f[1], name);
        EXPECT_EQ(f[2], descriptor);
        EXPECT_TRUE(f[3] == "built" || (f[3] == "not" && f.size() == 5 && f[4] == "built")) << lines[i];
    }

    const auto t = table();
    ASSERT_EQ(t.size(), 73u);
    // Slots 0 to 3 hold the descriptors with one to four fixed arguments; slot 4 takes whatever
    // else appears. The expected counts 28 + 25 + 5 + 2 + 13 add up to the 73 records.
    int counts[5] = {};
    for (int i = 0; i < 73; ++i) {
        EXPECT_EQ(t[i].index, i);
        const std::string& d = t[i].descriptor;
        counts[d == "Any_to_Any" ? 0 : d == "Any_Any_to_Any" ? 1 : d == "Any_Any_Any_to_Any" ? 2
               : d == "Any_Any_Any_Any_to_Any" ? 3 : 4]++;
    }
    EXPECT_EQ(t[67].name, "timecorr");
    EXPECT_EQ(t[68].name, "timefreq");
    // One-, two-, three-, four-argument and variable-count records.
    EXPECT_EQ(counts[0], 28);
    EXPECT_EQ(counts[1], 25);
    EXPECT_EQ(counts[2], 5);
    EXPECT_EQ(counts[3], 2);
    EXPECT_EQ(counts[4], 13);
}

bool built(const std::string& name);

// The expected text is compared whole. The JSON cases leave out the final newline, which their
// test appends; the human-readable cases carry their own.
struct Case {
    const char* statement;
    const char* expected;
};

TEST(KalvoJson, LiteralsPrintTheirValues) {
    // Matrix values are listed column by column, so [1, 2; 3, 4+1i] gives re 1,3,2,4. One complex
    // element brings an im array with zeros for the others; without any, im is null. NaN and the
    // infinities are strings, since JSON has no numbers for them.
    const Case cases[] = {
        {"2", R"({"scalar":[2,0]})"},
        {"-0.5e-3", R"({"scalar":[-5e-04,0]})"},
        {"0.30000000000000004", R"({"scalar":[0.30000000000000004,0]})"},
        {"5e-324", R"({"scalar":[5e-324,0]})"},
        {"nan", R"({"scalar":["nan",0]})"},
        {"inf", R"({"scalar":["inf",0]})"},
        {"-inf", R"({"scalar":["-inf",0]})"},
        {"3i", R"({"scalar":[0,3]})"},
        {"1+2i", R"({"scalar":[1,2]})"},
        {"-1-0.5i", R"({"scalar":[-1,-0.5]})"},
        {"1e-3-2e5i", R"({"scalar":[0.001,-2e+05]})"},
        {"  7   # a comment", R"({"scalar":[7,0]})"},
        {R"("a \"q\" # x\\")", R"({"string":"a \"q\" # x\\"})"},
        {R"("")", R"({"string":""})"},
        {"[1, 2; 3, 4+1i]", R"({"rows":2,"cols":2,"re":[1,3,2,4],"im":[0,0,0,1]})"},
        {"[1; 2; 3]", R"({"rows":3,"cols":1,"re":[1,2,3],"im":null})"},
        {"[1, -2, 3]", R"({"rows":1,"cols":3,"re":[1,-2,3],"im":null})"},
        {"[nan, -inf; 1+0i, 2i]", R"({"rows":2,"cols":2,"re":["nan",1,"-inf",0],"im":[0,0,0,2]})"},
        {"[]", R"({"rows":0,"cols":0,"re":[],"im":null})"},
        {"m = [1, 2]", R"({"rows":1,"cols":2,"re":[1,2],"im":null})"},
    };
    for (const Case& c : cases) {
        const Outcome r = json({c.statement});
        EXPECT_EQ(r.status, 0) << c.statement;
        EXPECT_EQ(r.out, std::string(c.expected) + "\n") << c.statement;
    }
}

TEST(KalvoHuman, FormatsValues) {
    // Columns are right-aligned to their widest entry after two spaces: widths 3 and 2 for [1, 10;
    // 100, 2]. In a complex matrix real elements show their zero part too. A fail is the host's
    // own refusal, an error is a value a function answered.
    const Case cases[] = {
        {"1.5", "1.5\n"},
        {"1.5+2i", "1.5+2i\n"},
        {"1-2i", "1-2i\n"},
        {"\"text\"", "\"text\"\n"},
        {"x = 4", "x = 4\n"},
        {"[1, 10; 100, 2]", "[2x2 real]\n    1  10\n  100   2\n"},
        {"[1; 2i]", "[2x1 complex]\n  1+0i\n  0+2i\n"},
        {"[]", "[0x0 real]\n"},
        {"nosuch(1)", "fail: unknown function 'nosuch'\n"},
        {"setwindow(9)", "error: invalid argument (argument 1)\n"},
        {"lowpass()", "error: too few arguments (argument 0)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(kalvo({"-e", c.statement}).out, c.expected) << c.statement;
}

TEST(KalvoStatements, VariablesCarryOverAndBlankLinesAreSkipped) {
    // Eight statements give six records: the empty one and the bare comment print nothing, while
    // an assignment prints the value it stores.
    const Outcome r = json({"x = [1, 2+1i]", "", "# nothing", "x", "y = x", "y", "x = 3", "x"});
    EXPECT_EQ(r.status, 0);
    const std::string m = R"({"rows":1,"cols":2,"re":[1,2],"im":[0,1]})";
    // The newlines stand in ordinary literals next to the raw ones, because inside a raw literal
    // \n would stay a backslash and an n.
    EXPECT_EQ(r.out, m + "\n" + m + "\n" + m + "\n" + m + "\n" + R"({"scalar":[3,0]})" "\n" R"({"scalar":[3,0]})" "\n");
}

TEST(KalvoStatements, FileArgumentAndStandardInputAgree) {
    const std::string path = temp_file("statements.txt", "a = 1+1i\n\n# skipped\na\n\"s\"\n");
    const std::string expected = R"({"scalar":[1,1]})" "\n" R"({"scalar":[1,1]})" "\n" R"({"string":"s"})" "\n";
    const Outcome from_file = kalvo({"--json", path});
    EXPECT_EQ(from_file.status, 0);
    EXPECT_EQ(from_file.out, expected);
    const Outcome from_stdin = kalvo({"--json"}, "< " + quote(path));
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(from_stdin.out, expected);
    std::remove(path.c_str());
}

TEST(KalvoStatements, ProblemsAreFailRecordsAndLaterStatementsStillRun) {
    const char* cases[] = {
        "[1, 2",          // unclosed matrix
        "[1, 2; 3]",      // ragged rows
        "[1, x]",         // elements are literals only
        "1 +",            // no imaginary part
        "2 - 3",
        "2x",
        "\"open",
        "x = ",
        "= 2",
        "inf = 2",
        "f(1,",
        "1 2",
        "nosuch(1)",      // unknown function
        "undefined_name", // unknown variable
        "read(\"/nonexistent/file.csv\")",
        "read(1)",
    };
    for (const char* c : cases) {
        const Outcome r = json({c, "5"});
        // Status 2 stays although the last statement succeeds: one fail record anywhere in the run
        // is enough.
        EXPECT_EQ(r.status, 2) << c;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 2u) << c;
        EXPECT_TRUE(is_record(lines[0], {"fail"})) << c << ": " << lines[0];
        EXPECT_EQ(lines[1], R"({"scalar":[5,0]})") << c;
    }
    EXPECT_EQ(json({"nosuch(1)"}).out, R"({"fail":"unknown function 'nosuch'"})" "\n");
}

TEST(KalvoStatements, ReadsCsvFiles) {
    // These files also cover a space after the comma, a blank line between rows, and CRLF line
    // ends; none of them may change the shape or the values.
    const std::string path = temp_file("m.csv", "1, 2\n\n3,-4.5\n");
    const std::string complex_path = temp_file("c.csv", "1,2+1i\r\n3,4\r\n");
    const std::string ragged = temp_file("r.csv", "1,2\n3\n");
    const std::string bad = temp_file("b.csv", "1,abc\n");
    // The second statement stores a path, so read(p) shows that the file name may come from a
    // variable. That assignment prints a record as well, which is why the complex matrix is looked
    // for in lines[2].
    const Outcome r = json({"read(\"" + path + "\")", "p = \"" + complex_path + "\"", "read(p)",
                        "read(\"" + ragged + "\")", "read(\"" + bad + "\")"});
    EXPECT_EQ(r.status, 2);
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], R"({"rows":2,"cols":2,"re":[1,3,2,-4.5],"im":null})");
    EXPECT_EQ(lines[2], R"({"rows":2,"cols":2,"re":[1,3,2,4],"im":[0,0,1,0]})");
    EXPECT_TRUE(lines[3].starts_with(R"({"fail":)")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with(R"({"fail":)")) << lines[4];
    for (const auto& p : {path, complex_path, ragged, bad}) std::remove(p.c_str());
}

// Every cell lands in its column-major place, whichever row first has an
// imaginary part; refusals name the first problem in reading order.
TEST(KalvoStatements, CsvCellsLandInTheirPlacesAndRefusalsKeepTheirOrder) {
    const struct {
        const char* text;
        const char* expected;   // the record, with FILE for the path
    } cases[] = {
        {"1,2\n\n3,4\r\n5,6-1i\n", R"({"rows":3,"cols":2,"re":[1,3,5,2,4,6],"im":[0,0,0,0,0,-1]})"},
        {"1\n2\n3", R"({"rows":3,"cols":1,"re":[1,2,3],"im":null})"},
        {"\n \t\n", R"({"rows":0,"cols":0,"re":[],"im":null})"},
        {"1,2,3,4,5\n", R"({"rows":1,"cols":5,"re":[1,2,3,4,5],"im":null})"},
        {"1,2\n3,4,x\n", R"({"fail":"FILE row 2, column 3: not a number: 'x'"})"},
        {"1,2\n3,4,5\n", R"({"fail":"FILE row 2: 3 values, expected 2"})"},
        {"1,2\n\n3\n", R"({"fail":"FILE row 3: 1 values, expected 2"})"},
        {"1,\n", R"({"fail":"FILE row 1, column 2: not a number: ''"})"},
    };
    for (const auto& c : cases) {
        const std::string path = temp_file("cells.csv", c.text);
        std::string expected = c.expected;
        if (const size_t at = expected.find("FILE"); at != std::string::npos) expected.replace(at, 4, path);
        EXPECT_EQ(json({"read(\"" + path + "\")"}).out, expected + "\n") << c.text;
        std::remove(path.c_str());
    }
}

// An imaginary array exists exactly when one element is written with an
// imaginary part, 0i included, so that a complex matrix of zero imaginary
// parts can be written; a zero imaginary part keeps its sign.
TEST(KalvoJson, WrittenZeroImaginaryPartsAreKept) {
    const std::string csv = temp_file("z.csv", "1,-0i\n2,3\n");
    const std::string read_csv = "read(\"" + csv + "\")";
    const Case cases[] = {
        {"[1+0i; 2]", R"({"rows":2,"cols":1,"re":[1,2],"im":[0,0]})"},
        {"[1; 2]", R"({"rows":2,"cols":1,"re":[1,2],"im":null})"},
        {"[0i]", R"({"rows":1,"cols":1,"re":[0],"im":[0]})"},
        {"[1, 2-0i]", R"({"rows":1,"cols":2,"re":[1,2],"im":[0,-0]})"},
        {"-1-0i", R"({"scalar":[-1,-0]})"},
        {"-0i", R"({"scalar":[0,-0]})"},
        {"1+0i", R"({"scalar":[1,0]})"},
        {read_csv.c_str(), R"({"rows":2,"cols":2,"re":[1,2,0,3],"im":[0,0,-0,0]})"},
    };
    for (const Case& c : cases) {
        const Outcome r = json({c.statement});
        EXPECT_EQ(r.status, 0) << c.statement;
        EXPECT_EQ(r.out, std::string(c.expected) + "\n") << c.statement;
    }
    std::remove(csv.c_str());
    // A function that refuses any imaginary array sees the written one.
    if (built("ccepstrum")) {
        const auto lines = json({"ccepstrum([1+0i; 2; 3; 5])", "ccepstrum([1; 2; 3; 5])"}).lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], R"({"error":"must not have an imaginary part","arg":1})");
        EXPECT_TRUE(lines[1].starts_with(R"({"rows":4,"cols":1,"re":[)")) << lines[1];
    }
}

TEST(KalvoUsage, BadOptionsAndAMissingPackExitWithOne) {
    // Status 1 means that the run as a whole was refused, unlike the 2 of a failed statement. The
    // missing pack comes with a valid statement, so only the pack can be the cause.
    const std::vector<std::vector<std::string>> cases = {
        {"--seed", "abc"}, {"--seed", "-1"}, {"--seed"}, {"--bogus"}, {"-e"},
        {"--pack", "/nonexistent/libkalvo_signal.so", "-e", "1"},
        {"/nonexistent/statements.txt"},
    };
    for (const auto& args : cases) EXPECT_EQ(kalvo(args).status, 1) << args[0];
}

// Calls into the pack: every function that is built, with arguments of a
// kind it refuses, answers a value (no fail record, nothing leaked); the
// wrong number of fixed arguments and a function not built are fails.
TEST(KalvoCalls, EveryRecordIsCallable) {
    const auto t = table();
    ASSERT_EQ(t.size(), 73u);
    for (const Entry& e : t) {
        // Zero stands for a variable argument count. Such a function still gets one matrix below,
        // but the check for a wrong count is left out for it.
        const int fixed = e.descriptor == "Any_to_Any"               ? 1
                          : e.descriptor == "Any_Any_to_Any"         ? 2
                          : e.descriptor == "Any_Any_Any_to_Any"     ? 3
                          : e.descriptor == "Any_Any_Any_Any_to_Any" ? 4
                                                                     : 0;
        std::string args = "[1, 2; 3, 4]";
        for (int i = 1; i < fixed; ++i) args += ", [1, 2; 3, 4]";
        const Outcome r = json({e.name + "(" + args + ")"});
        if (!e.built) {
            EXPECT_EQ(r.status, 2) << e.name;
            EXPECT_EQ(r.out, "{\"fail\":\"" + e.name + " is not built\"}\n");
            continue;
        }
        EXPECT_EQ(r.status, 0) << e.name << ": " << r.out;
        ASSERT_EQ(r.lines().size(), 1u) << e.name << ": " << r.out;
        // An error value passes as well as a result: the test asks that the call completes and
        // answers, not that a 2x2 matrix suits the function.
        EXPECT_TRUE(is_record(r.lines()[0], {"error", "rows", "scalar", "string"})) << r.out;
        EXPECT_EQ(r.out.find("leaked"), std::string::npos) << e.name << ": " << r.out;
        if (fixed) {
            // One argument too many: a function of two is called with three and must name the 2 it
            // takes. The singular "argument" is used for one only.
            const Outcome wrong = json({e.name + "(" + args + ", 1)"});
            EXPECT_EQ(wrong.status, 2) << e.name;
            EXPECT_EQ(wrong.out, "{\"fail\":\"" + e.name + " takes " + std::to_string(fixed) +
                                     (fixed == 1 ? " argument" : " arguments") + "\"}\n");
        }
    }
}

// Runs the listing again on each call. A name that is not in the table also gives false, so a test
// guarded by it is skipped, not failed.
bool built(const std::string& name) {
    for (const Entry& e : table())
        if (e.name == name) return e.built;
    return false;
}

TEST(KalvoCalls, WindowThroughTheHost) {
    if (!built("hanning")) GTEST_SKIP() << "hanning is not built yet";
    const Outcome r = json({"w = hanning(8)", "hanning(w)"});
    // The second call answers an error, yet the status is 0: an error value is an ordinary result,
    // and only fail records raise the status to 2.
    EXPECT_EQ(r.status, 0);
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with(R"({"rows":8,"cols":1,"re":[)")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(R"(],"im":null})")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(R"({"error":)")) << lines[1];
}

// A freshly loaded pack's default window is the rectangular one.
TEST(KalvoCalls, DefaultWindowOfAFreshLoadIsRectangular) {
    // The new process matters here: no setwindow call of another test can have changed the default
    // before this one asks for it.
    const Outcome r = json({"setwindow(0)"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"scalar\":[1,0]}\n");
}

TEST(KalvoCalls, SeedIsTheHostsInitialSeed) {
    if (!built("gaussn")) GTEST_SKIP() << "gaussn is not built yet";
    const Outcome a = kalvo({"--json", "--seed", "7", "-e", "gaussn(4)", "-e", "gaussn(4)"});
    const Outcome b = kalvo({"--json", "--seed", "7", "-e", "gaussn(4)"});
    const Outcome c = kalvo({"--json", "--seed", "8", "-e", "gaussn(4)"});
    ASSERT_EQ(a.lines().size(), 2u);
    // b printed one record, so cutting its final newline leaves the line to compare. Were the
    // output empty, the length would wrap to the largest size_t and substr would return the empty
    // string.
    EXPECT_EQ(a.lines()[0], b.out.substr(0, b.out.size() - 1));
    EXPECT_NE(a.lines()[0], a.lines()[1]);   // the seed moves on between calls
    EXPECT_NE(b.out, c.out);
}

}  // namespace

namespace {

// Every byte of s is part of valid UTF-8.
bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. Bytes 0x80 to 0xC1 are continuation
        // bytes or leads of overlong pairs, and those above 0xF4 lead past U+10FFFF; both get 0
        // and are refused.
        size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // Refusing a sequence cut off by the end of the string first keeps the index i + k below
        // in range.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// kalvo --json reading `input` from standard input.
Outcome json_stdin(const std::string& name, const std::string& input) {
    // The input goes through a file because a command-line argument ends at its first NUL byte,
    // and some cases contain one.
    const std::string path = temp_file(name, input);
    Outcome r = kalvo({"--json"}, "< " + quote(path));
    std::remove(path.c_str());
    return r;
}

}  // namespace

// Hostile statement bytes end in a fail record at a fixed place, every
// output line stays valid UTF-8, and the next statement still runs.
TEST(KalvoHostile, BadBytesAndDeepNestingAreFailRecords) {
    // Columns count bytes from 1. Each "f(" takes two, so 256 levels fill 512 columns and level
    // 257 starts at 513. Inputs with a NUL give their length explicitly, since a plain literal
    // would stop there; in hanning(8 the NUL is byte 10 of 11.
    const struct {
        std::string input;
        const char* reason;
    } cases[] = {
        {repeat("f(", 14000), "syntax error at column 513: nesting too deep"},
        {"\xc3\xa9 = 1", "syntax error at column 1: unexpected character '\xc3\xa9'"},
        {"x = \"\xff\"", "syntax error at column 6: invalid UTF-8 byte 0xff"},
        {"x = \"\xed\xa0\x80\"", "syntax error at column 6: invalid UTF-8 byte 0xed"},  // a surrogate
        {std::string("hanning(8\0)", 11), "syntax error at column 10: NUL byte"},
        {std::string("x = \"ab\0cd\"", 11), "syntax error at column 8: NUL byte"},
        {std::string("read(\"a.csv\0junk\")", 18), "syntax error at column 12: NUL byte"},
    };
    for (const auto& c : cases) {
        // The newline ends the bad statement, so the 7 on the next line must be read as a
        // statement of its own.
        const Outcome r = json_stdin("hostile.txt", c.input + "\n7\n");
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_TRUE(valid_utf8(r.out)) << c.reason;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 2u) << c.reason;
        EXPECT_EQ(lines[0], std::string(R"({"fail":")") + c.reason + "\"}");
        EXPECT_EQ(lines[1], R"({"scalar":[7,0]})");
    }
}

// Nesting up to the limit is evaluated; one more level is refused.
TEST(KalvoHostile, NestingLimitIsExact) {
    const auto nested = [](int depth) { return repeat("nosuch(", depth) + "1" + repeat(")", depth); };
    // The unknown function is the wanted answer: it shows that 256 levels passed the nesting check
    // and that evaluation was reached.
    EXPECT_EQ(json({nested(256)}).out, R"({"fail":"unknown function 'nosuch'"})" "\n");
    EXPECT_NE(json({nested(257)}).out.find("nesting too deep"), std::string::npos);
}

TEST(KalvoHostile, CsvFilesAreReadWithinBounds) {
    const std::string hash = temp_file("hash.csv", "1,5#abc\n");
    const std::string bom = temp_file("bom.csv", "\xEF\xBB\xBF" "1,2\n3,4\n");
    const std::string bytes = temp_file("bytes.csv", "1\n2\n\xff\x01z\n");
    // A FIFO without a writer: refused, not waited on (nor read twice).
    const std::string fifo = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Outcome r = json({"read(\"" + hash + "\")", "read(\"" + bom + "\")", "read(\"" + bytes + "\")",
                            "read(\"/dev/zero\")", "read(\"" + testing::TempDir() + "\")", "read(\"" + fifo + "\")"});
    std::remove(fifo.c_str());
    EXPECT_TRUE(valid_utf8(r.out));
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "{\"fail\":\"" + hash + " row 1, column 2: not a number: '5#abc'\"}");
    EXPECT_EQ(lines[1], R"({"rows":2,"cols":2,"re":[1,3,2,4],"im":null})");
    EXPECT_EQ(lines[2], "{\"fail\":\"" + bytes + R"( row 3, column 1: not a number: '\\xff\\x01z'"})");
    EXPECT_EQ(lines[3], R"({"fail":"cannot read /dev/zero: not a regular file"})");
    EXPECT_TRUE(lines[4].ends_with(": Is a directory\"}")) << lines[4];
    EXPECT_EQ(lines[5], "{\"fail\":\"cannot read " + fifo + ": not a regular file\"}");
    for (const auto& p : {hash, bom, bytes}) std::remove(p.c_str());
}

TEST(KalvoHostile, ADirectoryAsStatementFileIsAUsageError) {
    const Outcome r = kalvo({testing::TempDir()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Standard input that cannot be read is no empty input.
    const Outcome in = kalvo({"--json"}, "< " + quote(testing::TempDir()));
    EXPECT_EQ(in.status, 1);
    EXPECT_EQ(in.out, "");
}

// An error value in an argument is the statement's value: the call it is
// passed to is not made, nor any later argument evaluated.
TEST(KalvoHostile, AnErrorInAnArgumentEndsTheExpression) {
    if (!built("convol") || !built("hanning")) GTEST_SKIP();
    EXPECT_EQ(json({"convol(hanning(1), [1;2])"}).out,
              R"({"error":"length must be at least 2","arg":1})" "\n");
    EXPECT_EQ(json({"convol(hanning(1), nosuch(1))"}).out,
              R"({"error":"length must be at least 2","arg":1})" "\n");
}

namespace {

// kalvo run in a child process: standard input from a file, standard output
// into a pipe (or a file such as /dev/full, or closed), under an optional
// address-space limit.
struct Launch {
    std::vector<std::string> args;
    std::string input = "/dev/null";
    std::string output;                        // empty: a pipe
    bool close_output = false;
    rlim_t address_space = RLIM_INFINITY;

    Launch& from(const std::string& path) { return input = path, *this; }
    Launch& to(const std::string& path) { return output = path, *this; }
    Launch& closed() { return close_output = true, *this; }
    Launch& limit(rlim_t bytes) { return address_space = bytes, *this; }
};

Launch kalvo_with(std::vector<std::string> args) {
    Launch l;
    l.args = std::move(args);
    return l;
}

struct Child {
    pid_t pid = -1;
    int out = -1;                              // the pipe's read end
    std::string err_path;
};

Child start(const Launch& l) {
    Child c;
    static int serial = 0;
    c.err_path = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_err" + std::to_string(++serial);
    int fds[2] = {-1, -1};
    if (l.output.empty() && !l.close_output && pipe(fds) != 0) return c;
    std::vector<std::string> argv_text = {std::string(KALVO_BIN_DIR) + "/kalvo"};
    argv_text.insert(argv_text.end(), l.args.begin(), l.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    c.pid = fork();
    if (c.pid == 0) {
        const int in = open(l.input.c_str(), O_RDONLY);
        const int err = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(err, 2);
        if (l.close_output) {
            close(1);
        } else if (!l.output.empty()) {
            const int out = open(l.output.c_str(), O_WRONLY);
            if (out < 0) _exit(126);
            dup2(out, 1);
        } else {
            dup2(fds[1], 1);
            close(fds[0]);
        }
        const rlimit lim{l.address_space, l.address_space};
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (fds[1] >= 0) close(fds[1]);
    c.out = fds[0];
    return c;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Finished {
    std::string out;      // at most `keep` bytes of standard output
    std::string err;
    int status = -1;      // the exit status, 128 + signal
};

// Waits for the child, keeping the first `keep` bytes of what it printed.
Finished finish(Child& c, size_t keep = size_t(-1)) {
    Finished f;
    if (c.out >= 0) {
        char buf[1 << 16];
        for (ssize_t n; (n = read(c.out, buf, sizeof buf)) > 0;)
            if (f.out.size() < keep) f.out.append(buf, std::min(size_t(n), keep - f.out.size()));
        close(c.out);
    }
    int st = 0;
    if (c.pid > 0 && waitpid(c.pid, &st, 0) == c.pid)
        f.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    f.err = slurp(c.err_path);
    std::remove(c.err_path.c_str());
    return f;
}

Finished run(const Launch& l, size_t keep = size_t(-1)) {
    Child c = start(l);
    return finish(c, keep);
}

constexpr size_t kLineBound = size_t(64) << 20;

}  // namespace

// Records, the human form, the function table and the help text all answer
// a failed write with a message and exit status 1, whatever the statements
// answered; the message names the error.
TEST(KalvoHostile, OutputThatCannotBeWrittenIsAnError) {
    const std::vector<std::vector<std::string>> cases = {
        {"--json", "-e", "2"},
        {"-e", "2"},
        {"-e", "nosuch(1)"},                       // a fail record: still 1, not 2
        {"-e", "[1, 2; 3, 4]", "-e", "5"},
        {"--list"},
        {"--list", "--json"},
        {"--help"},
    };
    for (const auto& args : cases) {
        const Finished f = run(kalvo_with(args).to("/dev/full"));
        EXPECT_EQ(f.status, 1) << args[0] << " " << args.back();
        EXPECT_EQ(f.err, "kalvo: cannot write output: No space left on device\n") << args.back();
    }
    // A record larger than the output buffer fails part way through.
    if (built("hanning")) {
        for (const char* form : {"--json", "--seed=0"}) {
            std::vector<std::string> args = {"-e", "hanning(100000)"};
            if (std::string(form) == "--json") args.insert(args.begin(), form);
            const Finished f = run(kalvo_with(args).to("/dev/full"));
            EXPECT_EQ(f.status, 1) << form;
            EXPECT_EQ(f.err, "kalvo: cannot write output: No space left on device\n") << form;
        }
    }
    const Finished closed = run(kalvo_with({"-e", "2"}).closed());
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "kalvo: cannot write output: Bad file descriptor\n");
}

// A statement line longer than the bound is a fail record naming the line,
// its bytes are skipped, the statements after it run; a line of exactly the
// bound is read. The same from a file and from standard input.
TEST(KalvoHostile, StatementLinesAreBounded) {
    const std::string path = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_long.txt";
    {
        std::ofstream f(path, std::ios::binary);
        f << "1\n";
        f << "#" << std::string(kLineBound - 1, 'c') << "\n";        // line 2: a comment of the bound
        f << "[1" << std::string(kLineBound - 1, ' ') << "]\n";      // line 3: one byte too many
        f << "x = 7\n" << std::string(kLineBound + 5, '(');         // line 5, without a newline
    }
    const std::string expected = R"({"scalar":[1,0]})" "\n"
                                 R"({"fail":"line 3: longer than 67108864 bytes"})" "\n"
                                 R"({"scalar":[7,0]})" "\n"
                                 R"({"fail":"line 5: longer than 67108864 bytes"})" "\n";
    const Finished from_file = run(kalvo_with({"--json", path}));
    EXPECT_EQ(from_file.status, 2);
    EXPECT_EQ(from_file.out, expected);
    const Finished from_stdin = run(kalvo_with({"--json"}).from(path));
    EXPECT_EQ(from_stdin.status, 2);
    EXPECT_EQ(from_stdin.out, expected);
    std::remove(path.c_str());
    // -e statements are lines too, one text across the options.
    const Finished e = run(kalvo_with({"--json", "-e", "1", "-e", "2\nnosuch(1)", "-e", "3"}));
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.out, R"({"scalar":[1,0]})" "\n" R"({"scalar":[2,0]})" "\n"
                     R"({"fail":"unknown function 'nosuch'"})" "\n"
                     R"({"scalar":[3,0]})" "\n");
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// A file of `count` copies of `line`, written in large pieces.
std::string repeated_file(const std::string& name, const std::string& line, size_t count) {
    const std::string path = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_" + name;
    std::ofstream f(path, std::ios::binary);
    const std::string block = repeat(line, 4096);
    for (size_t i = 0; i < count / 4096; ++i) f << block;
    f << repeat(line, int(count % 4096));
    return path;
}

}  // namespace

// Input without line breaks is skipped in bounded memory: the output ends
// with the line's fail record and kalvo goes on reading within the bound,
// from a file argument and from standard input.
TEST(KalvoHostile, EndlessLineIsSkippedInBoundedMemory) {
    for (const bool from_stdin : {false, true}) {
        Launch l = kalvo_with({"--json"}).limit(rlim_t(256) << 20);
        if (from_stdin) l.input = "/dev/zero";
        else l.args.push_back("/dev/zero");
        Child c = start(l);
        ASSERT_GT(c.pid, 0);
        std::string out;
        pollfd p{c.out, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline &&
               poll(&p, 1, 1000) >= 0) {
            char buf[256];
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(c.out, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        // Still running a second later: reading on, not ended by the limit.
        usleep(1000000);
        int st = 0;
        EXPECT_EQ(waitpid(c.pid, &st, WNOHANG), 0) << from_stdin;
        kill(c.pid, SIGKILL);
        const Finished f = finish(c);
        EXPECT_EQ(out, R"({"fail":"line 1: longer than 67108864 bytes"})" "\n") << from_stdin;
        EXPECT_EQ(f.out, "") << from_stdin;
    }
}

// A line whose buffer cannot be had is the fail record "out of memory"; the
// next statement runs. The limit leaves room for kalvo but not for the line.
TEST(KalvoHostile, ALineThatCannotBeHadIsOutOfMemory) {
    if (!built("hanning")) GTEST_SKIP();
    const std::string path = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_60m.txt";
    {
        std::ofstream f(path, std::ios::binary);
        f << std::string(60000000, 'x') << "\nhanning(3)\n";
    }
    const std::string expected = R"({"fail":"out of memory"})" "\n"
                                 R"({"rows":3,"cols":1,"re":[0,1,0],"im":null})" "\n";
    for (const bool from_stdin : {false, true}) {
        Launch l = kalvo_with({"--json"}).limit(rlim_t(100000) << 10);
        if (from_stdin) l.input = path;
        else l.args.push_back(path);
        const Finished f = run(l);
        EXPECT_EQ(f.status, 2) << from_stdin;
        EXPECT_EQ(f.out, expected) << from_stdin;
    }
    std::remove(path.c_str());
}

// A small file whose first row is wide and whose later rows are narrow is
// refused at its first narrow row, under a limit far below the matrix that
// the first row's width times the row count would make (8 GB here).
TEST(KalvoHostile, ACsvWithRowsNarrowerThanTheFirstIsRefusedWithoutItsMatrix) {
    const std::string path = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_wide.csv";
    {
        std::ofstream f(path, std::ios::binary);
        f << repeat("1,", 999) << "1\n" << repeat("1\n", 1000000);
    }
    const Finished f = run(kalvo_with({"--json", "-e", "read(\"" + path + "\")"}).limit(rlim_t(256) << 20));
    std::remove(path.c_str());
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.out, "{\"fail\":\"" + path + " row 2: 1 values, expected 1000\"}\n");
}

// Memory shortage inside kalvo itself (reading a CSV larger than the
// address-space limit allows) is the statement's fail record, and the next
// statement runs.
TEST(KalvoHostile, OutOfMemoryIsAFailRecord) {
    const std::string big = repeated_file("big.csv", "1.5\n", 10000000);   // an 80 MB matrix
    const Finished f = run(kalvo_with({"--json", "-e", "read(\"" + big + "\")", "-e", "2"}).limit(rlim_t(120000) << 10));
    std::remove(big.c_str());
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.out, "{\"fail\":\"out of memory\"}\n{\"scalar\":[2,0]}\n");
}

// read() takes about twice the matrix it returns: the matrix and the host's
// copy of it, nothing per row. kalvo's own address space is measured first,
// as the smallest limit under which it reads a small file.
TEST(KalvoHostile, ReadingACsvTakesAboutTwiceItsMatrix) {
    constexpr rlim_t kMB = rlim_t(1) << 20;
    const std::string small = temp_file("small.csv", "1,2\n3,4\n");
    const auto reads_small = [&](rlim_t limit) {
        const Finished f = run(kalvo_with({"--json", "-e", "read(\"" + small + "\")"}).limit(limit));
        return f.status == 0 && f.out == "{\"rows\":2,\"cols\":2,\"re\":[1,3,2,4],\"im\":null}\n";
    };
    rlim_t lo = 1, hi = 1024;   // in MB: fails at lo, reads at hi
    ASSERT_TRUE(reads_small(hi * kMB));
    while (hi - lo > 1) {
        const rlim_t mid = (lo + hi) / 2;
        (reads_small(mid * kMB) ? hi : lo) = mid;
    }
    std::remove(small.c_str());
    const rlim_t baseline = hi * kMB;

    // 5,000,000 rows of two columns: a 20 MB file, an 80 MB matrix.
    const std::string big = repeated_file("5m.csv", "1,2\n", 5000000);
    const rlim_t matrix = 5000000 * 2 * sizeof(double);
    for (const char* statement : {"read(\"%s\")", "x = read(\"%s\")"}) {
        char text[512];
        std::snprintf(text, sizeof text, statement, big.c_str());
        const Finished f = run(kalvo_with({"--json", "-e", text, "-e", "2"}).limit(baseline + 2 * matrix + 8 * kMB), 64);
        EXPECT_EQ(f.status, 0) << text << " with a baseline of " << baseline / kMB << " MB";
        EXPECT_EQ(first_line(f.out), R"({"rows":5000000,"cols":2,"re":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)")
            << text;
    }
    std::remove(big.c_str());
}
#endif
