// What the library publishes: the name constants, the function table, the
// list cell, registration, and exactly which symbols the shared library
// exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "host/registry.h"
#include "platform/ufn/ufn_host.h"

extern "C" {
// C linkage keeps these names unmangled, so they bind to the same plain string_ symbols that the
// Exports test looks for in the shared library.
extern sString string_bandpass;
extern sString string_yulew;
}

namespace {

// Duplicate names collapse in the set, so comparing its size with numFuncs shows whether every
// record has its own name.
std::set<std::string> table_names() {
    std::set<std::string> names;
    for (int i = 0; i < numFuncs; ++i) names.insert(theUfn[i].name->text);
    return names;
}

TEST(Table, NameConstantsHoldTagTextAndLength) {
    EXPECT_EQ(string_bandpass.tag, TAG_STRING);
    EXPECT_STREQ(string_bandpass.text, "bandpass");
    // The length counts the terminating NUL: 8 characters of bandpass plus 1 give 9.
    EXPECT_EQ(string_bandpass.length, 9);
    EXPECT_EQ(string_yulew.tag, TAG_STRING);
    EXPECT_STREQ(string_yulew.text, "yulew");
    EXPECT_EQ(string_yulew.length, 6);
    for (int i = 0; i < numFuncs; ++i)
        EXPECT_EQ(theUfn[i].name->length, int(std::strlen(theUfn[i].name->text) + 1));
}

TEST(Table, RecordsInOrderWithZeroWords) {
    // Stops the test on a mismatch, because the fixed indexes below reach 72 and would read past
    // the end of a shorter table.
    ASSERT_EQ(numFuncs, 73);
    EXPECT_EQ(table_names().size(), 73u);
    EXPECT_STREQ(theUfn[0].name->text, "bandpass");
    EXPECT_STREQ(theUfn[65].name->text, "taprect");
    EXPECT_STREQ(theUfn[66].name->text, "triangular");
    EXPECT_STREQ(theUfn[67].name->text, "timecorr");
    EXPECT_STREQ(theUfn[68].name->text, "timefreq");
    EXPECT_STREQ(theUfn[72].name->text, "yulew");
    // Alphabetical apart from triangular before timecorr and timefreq.
    for (int i = 1; i < numFuncs; ++i)
        if (i != 66 && i != 67) {
            // Each pass compares a record with the one before it. At i = 67 that would be
            // triangular against timecorr, the pair that is out of order; the strict comparison
            // also rejects equal neighbours.
            EXPECT_LT(std::strcmp(theUfn[i - 1].name->text, theUfn[i].name->text), 0) << i;
        }
    int counts[5] = {};
    const sFunctionInfo* descriptors[5] = {Any_to_Any, Any_Any_to_Any, Any_Any_Any_to_Any,
                                           Any_Any_Any_Any_to_Any, Variable_to_Any};
    for (int i = 0; i < numFuncs; ++i) {
        const sFunctionEntry& e = theUfn[i];
        EXPECT_EQ(e.zero0, 0u);
        EXPECT_EQ(e.zero1, 0u);
        EXPECT_EQ(e.zero2, 0u);
        EXPECT_EQ(e.zero3, 0u);
        for (uint8_t b : e.pad) EXPECT_EQ(b, 0u);
        // Descriptors are compared by address, so a record counts only if it points at one of the
        // five shared objects, not at an equal copy. Each match adds 1 to the slot with the same
        // index.
        for (int d = 0; d < 5; ++d) counts[d] += e.descriptor == descriptors[d];
    }
    // Same order as descriptors. The counts add up to 73, the size of the table, so no record is
    // left with some other descriptor.
    const int expected[5] = {28, 25, 5, 2, 13};
    for (int d = 0; d < 5; ++d) EXPECT_EQ(counts[d], expected[d]) << d;
}

// A source file named after a function defines its entry function: a
// misspelt or mistyped name_entry would leave the record empty.
TEST(Table, EveryFunctionWithASourceFileIsBuilt) {
    int built = 0;
    // Every family folder under functions/, whatever its name.
    for (const auto& family :
         std::filesystem::directory_iterator(std::string(KALVO_SOURCE_DIR) + "/functions")) {
        // Iterating over a plain file as if it were a directory would throw.
        if (!family.is_directory()) continue;
        for (const auto& f : std::filesystem::directory_iterator(family.path())) {
            const std::string stem = f.path().stem().string();
            // Sources whose stem is not a published name, such as shared helpers, are passed over.
            if (f.path().extension() != ".cpp" || !table_names().count(stem)) continue;
            for (int i = 0; i < numFuncs; ++i)
                if (stem == theUfn[i].name->text) {
                    EXPECT_NE(theUfn[i].entry, nullptr) << stem << " has a source file but no entry";
                    ++built;
                }
        }
    }
    // Without this the test would pass without checking anything if no file name matched a record.
    EXPECT_GT(built, 0);
}

TEST(Table, ListCellHoldsTheHostDatum) {
    EXPECT_EQ(CWDLIST.car, CWD_sUnIdent);
    EXPECT_EQ(CWDLIST.cdr, 0u);
}

TEST(Registration, UsesTheModuleHandleStoredAtLoad) {
    const GUID* id = pack::pack_identifier();
    ASSERT_NE(pack::module_handle(), nullptr);
    EXPECT_EQ(pack::module_handle(), pack::own_module_base());
    EXPECT_EQ(DllRegisterServer(), 0);
    void* module = nullptr;
    ASSERT_TRUE(ufn::is_registered(id, &module));
    EXPECT_EQ(module, pack::module_handle());
    // Undoes the registration made above, so the two checks that follow see the module as unknown.
    EXPECT_EQ(DllUnregisterServer(), 0);
    EXPECT_FALSE(ufn::is_registered(id, nullptr));
    EXPECT_NE(DllUnregisterServer(), 0);   // no longer known
}

// The shared library exports the table, its count, the list cell, the name
// constants, the two registration functions and nothing else of ours.
TEST(Exports, OnlyThePublishedSymbols) {
    const std::string lib = std::string(KALVO_LIB_DIR) + "/libkalvo_signal.so";
    // Lists only dynamic symbols the library defines, not its imports; nm's error text is merged
    // into the same stream.
    const std::string cmd = "nm -D --defined-only " + lib + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::set<std::string> exported;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string addr, type, name;
        if (in >> addr >> type >> name) {
            // Cuts a symbol version suffix, so name@@VER is stored as name.
            if (name.find('@') != std::string::npos) name = name.substr(0, name.find('@'));
            exported.insert(name);
        }
    }
    // A nonzero status means nm failed, for instance on a missing library, and the set collected
    // above would then be meaningless.
    ASSERT_EQ(pclose(f), 0);
    std::set<std::string> expected = {"DllRegisterServer", "DllUnregisterServer", "theUfn",
                                      "numFuncs", "CWDLIST"};
    for (const std::string& n : table_names()) expected.insert("string_" + n);
    // Typed overloads of the host-style functions are C++ symbols named
    // after their function.
    for (const std::string& n : exported) {
        if (expected.count(n)) continue;
        bool overload = false;
        // An Itanium-mangled global function starts with _Z, the length of its name and the name,
        // so overloads of stft begin with _Z4stft. Only that prefix is compared, which leaves the
        // parameter types free.
        for (const char* f2 : {"ccepstrum", "correl2d", "costaper", "fftfilt", "medfilt1d",
                               "multirate", "stft", "timecorr", "timefreq"})
            overload |= n.rfind("_Z" + std::to_string(std::strlen(f2)) + f2, 0) == 0;
        EXPECT_TRUE(overload) << "unexpected export " << n;
    }
    // The reverse direction: the loop above finds surplus exports, this one finds absent ones.
    for (const std::string& n : expected) EXPECT_TRUE(exported.count(n)) << "missing export " << n;
}

}  // namespace
