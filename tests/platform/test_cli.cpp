// The command-line host end to end: build/bin/kalvo run as a child process,
// its records in both output forms, its exit status, the function table
// listing, variables, CSV input, and calls into whichever functions the
// pack has built.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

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
        if (std::sscanf(l.c_str(), R"({"index":%d,"name":"%63[^"]","descriptor":"%63[^"]","built":%7[a-z]})",
                        &index, name, descriptor, built) == 4)
            t.push_back({index, name, descriptor, std::string(built) == "true"});
    }
    return t;
}

bool is_record(const std::string& line, std::initializer_list<const char*> kinds) {
    for (const char* k : kinds)
        if (line.starts_with(std::string("{\"") + k + "\":") && line.ends_with("}")) return true;
    return false;
}

std::string temp_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "kalvo_cli_" + std::to_string(getpid()) + "_" + name;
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
        const auto f = fields(lines[i]);
        ASSERT_GE(f.size(), 4u) << lines[i];
        EXPECT_EQ(f[0], std::to_string(i));
        EXPECT_EQ(f[1], name);
        EXPECT_EQ(f[2], descriptor);
        EXPECT_TRUE(f[3] == "built" || (f[3] == "not" && f.size() == 5 && f[4] == "built")) << lines[i];
    }

    const auto t = table();
    ASSERT_EQ(t.size(), 73u);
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

struct Case {
    const char* statement;
    const char* expected;
};

TEST(KalvoJson, LiteralsPrintTheirValues) {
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
    const Outcome r = json({"x = [1, 2+1i]", "", "# nothing", "x", "y = x", "y", "x = 3", "x"});
    EXPECT_EQ(r.status, 0);
    const std::string m = R"({"rows":1,"cols":2,"re":[1,2],"im":[0,1]})";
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
        EXPECT_EQ(r.status, 2) << c;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 2u) << c;
        EXPECT_TRUE(is_record(lines[0], {"fail"})) << c << ": " << lines[0];
        EXPECT_EQ(lines[1], R"({"scalar":[5,0]})") << c;
    }
    EXPECT_EQ(json({"nosuch(1)"}).out, R"({"fail":"unknown function 'nosuch'"})" "\n");
}

TEST(KalvoStatements, ReadsCsvFiles) {
    const std::string path = temp_file("m.csv", "1, 2\n\n3,-4.5\n");
    const std::string complex_path = temp_file("c.csv", "1,2+1i\r\n3,4\r\n");
    const std::string ragged = temp_file("r.csv", "1,2\n3\n");
    const std::string bad = temp_file("b.csv", "1,abc\n");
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
        EXPECT_TRUE(is_record(r.lines()[0], {"error", "rows", "scalar", "string"})) << r.out;
        EXPECT_EQ(r.out.find("leaked"), std::string::npos) << e.name << ": " << r.out;
        if (fixed) {
            const Outcome wrong = json({e.name + "(" + args + ", 1)"});
            EXPECT_EQ(wrong.status, 2) << e.name;
            EXPECT_EQ(wrong.out, "{\"fail\":\"" + e.name + " takes " + std::to_string(fixed) +
                                     (fixed == 1 ? " argument" : " arguments") + "\"}\n");
        }
    }
}

bool built(const std::string& name) {
    for (const Entry& e : table())
        if (e.name == name) return e.built;
    return false;
}

TEST(KalvoCalls, WindowThroughTheHost) {
    if (!built("hanning")) GTEST_SKIP() << "hanning is not built yet";
    const Outcome r = json({"w = hanning(8)", "hanning(w)"});
    EXPECT_EQ(r.status, 0);
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with(R"({"rows":8,"cols":1,"re":[)")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(R"(],"im":null})")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(R"({"error":)")) << lines[1];
}

// A freshly loaded pack's default window is the rectangular one.
TEST(KalvoCalls, DefaultWindowOfAFreshLoadIsRectangular) {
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
        size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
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
    const std::string path = temp_file(name, input);
    Outcome r = kalvo({"--json"}, "< " + quote(path));
    std::remove(path.c_str());
    return r;
}

}  // namespace

// Hostile statement bytes end in a fail record at a fixed place, every
// output line stays valid UTF-8, and the next statement still runs.
TEST(KalvoHostile, BadBytesAndDeepNestingAreFailRecords) {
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
    EXPECT_EQ(json({nested(256)}).out, R"({"fail":"unknown function 'nosuch'"})" "\n");
    EXPECT_NE(json({nested(257)}).out.find("nesting too deep"), std::string::npos);
}

TEST(KalvoHostile, CsvFilesAreReadWithinBounds) {
    const std::string hash = temp_file("hash.csv", "1,5#abc\n");
    const std::string bom = temp_file("bom.csv", "\xEF\xBB\xBF" "1,2\n3,4\n");
    const std::string bytes = temp_file("bytes.csv", "1\n2\n\xff\x01z\n");
    const Outcome r = json({"read(\"" + hash + "\")", "read(\"" + bom + "\")", "read(\"" + bytes + "\")",
                            "read(\"/dev/zero\")", "read(\"" + testing::TempDir() + "\")"});
    EXPECT_TRUE(valid_utf8(r.out));
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "{\"fail\":\"" + hash + " row 1, column 2: not a number: '5#abc'\"}");
    EXPECT_EQ(lines[1], R"({"rows":2,"cols":2,"re":[1,3,2,4],"im":null})");
    EXPECT_EQ(lines[2], "{\"fail\":\"" + bytes + R"( row 3, column 1: not a number: '\\xff\\x01z'"})");
    EXPECT_EQ(lines[3], R"({"fail":"cannot read /dev/zero: not a regular file"})");
    EXPECT_TRUE(lines[4].ends_with(": Is a directory\"}")) << lines[4];
    for (const auto& p : {hash, bom, bytes}) std::remove(p.c_str());
}

TEST(KalvoHostile, ADirectoryAsStatementFileIsAUsageError) {
    const Outcome r = kalvo({testing::TempDir()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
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

#if !defined(__SANITIZE_ADDRESS__)
// Memory shortage inside kalvo itself (reading a large CSV under a small
// address-space limit) is the statement's fail record, and the next
// statement runs.
TEST(KalvoHostile, OutOfMemoryIsAFailRecord) {
    const std::string big = temp_file("big.csv", repeat("1.5\n", 2000000));
    const std::string cmd = "ulimit -v 120000; " + quote(std::string(KALVO_BIN_DIR) + "/kalvo") +
                            " --json -e " + quote("read(\"" + big + "\")") + " -e 2 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    std::remove(big.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
    EXPECT_EQ(out, "{\"fail\":\"out of memory\"}\n{\"scalar\":[2,0]}\n");
}
#endif
