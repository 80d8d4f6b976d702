// The mixed-radix FFT gives, bit for bit, the numbers of its first version:
// every length 1 .. 1100 and a set of long and awkward ones (powers of 2, 3
// and 5, many square-free factors, large odd factors, primes), one to several
// columns, both directions, and a strided transformed index. Its speed work
// may reorder loops over independent values and drop overheads, never change
// an operation.
//
// The first version is not kept beside the transform: the tables below hold
// digests of its outputs, taken from it over exactly these cases (the copy
// they were taken from, mixed_radix_fft_reference.h, is in this folder's
// history). A group's digest chains the answer and every output bit of each
// of its cases, so a change of one bit anywhere in a group changes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numeric/mixed_radix_fft.h"
#include "platform/numkits/numkits_test.h"
#include "tests/support/random_cplx.h"

namespace {

using pack::Cplx;
using Fft = bool (*)(Cplx* data, int ntot, int n, int nspan, int isn);

// One transform: n points, cols columns, the transformed index at stride
// jc (ntot = n·jc·cols, nspan = n·jc), direction isn.
struct Case {
    int n, cols, jc, isn;
};

// h <- mix(h ^ w) for each 64-bit word w, mix being the finalizer of
// splitmix64. Both the xor and mix are one-to-one, so two sequences of words
// that differ in one word end in different digests.
class Digest {
public:
    void add(uint64_t w) {
        uint64_t z = h_ ^ w;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        h_ = z ^ (z >> 31);
    }
    void add(double x) {
        uint64_t w;
        std::memcpy(&w, &x, sizeof w);
        add(w);
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0x6a09e667f3bcc908u;
};

// The digest of the answers and outputs of fft over the cases, each on its
// own data.
uint64_t digest_of(Fft fft, const std::vector<Case>& cases) {
    Digest d;
    for (const Case& c : cases) {
        const int nspan = c.n * c.jc, ntot = nspan * c.cols;
        std::vector<Cplx> x =
            kt::random_cplx(size_t(ntot), std::mt19937_64(uint64_t(c.n) * 131 + c.cols * 7 + c.jc));
        d.add(uint64_t(fft(x.data(), ntot, c.n, nspan, c.isn)));
        for (const Cplx& z : x) {
            d.add(z.re);
            d.add(z.im);
        }
    }
    return d.value();
}

// Every length of lengths with every column count of cols and every stride
// of strides, in both directions.
std::vector<Case> cases(const std::vector<int>& lengths, const std::vector<int>& cols,
                        const std::vector<int>& strides) {
    std::vector<Case> all;
    for (int n : lengths)
        for (int jc : strides)
            for (int k : cols)
                for (int isn : {-1, 1}) all.push_back({n, k, jc, isn});
    return all;
}

struct Group {
    std::string name;
    std::vector<Case> cases;
};

std::vector<Group> short_groups() {
    std::vector<Group> g;
    for (int first = 1; first <= 1100; first += 50) {
        std::vector<int> lengths;
        for (int n = first; n < first + 50; ++n) lengths.push_back(n);
        g.push_back({"lengths " + std::to_string(first) + " .. " + std::to_string(first + 49),
                     cases(lengths, {1, 2, 3}, {1})});
    }
    return g;
}

std::vector<Group> long_groups() {
    const int lengths[] = {
        1024,    65536,   1048576, 59049, 129600, 1000, 12288, 10007,   // the timed ones
        2048,    4096,    8192,    16384, 32768,  131072, 262144,       // powers of 2
        3 * 4096, 393216, 6561,   15625,  78125,  3125 * 32,            // 2, 3, 5
        30030,   510510,  6300,   11025,  3969,   1573, 9797, 1331 * 4,  // square-free, odd
        4 * 9 * 25 * 49, 2 * 2 * 2 * 2 * 2 * 3 * 3 * 5 * 7 * 11, 1021, 4099, 2 * 4099,
    };
    std::vector<Group> g;
    for (int n : lengths) g.push_back({"length " + std::to_string(n), cases({n}, {1, 3}, {1})});
    return g;
}

std::vector<Group> strided_groups() {
    std::vector<Group> g;
    for (int n : {2, 3, 4, 5, 7, 8, 12, 16, 36, 64, 100, 210, 256, 1000, 4096})
        g.push_back({"strided length " + std::to_string(n), cases({n}, {1, 2}, {2, 3})});
    return g;
}

// Two columns forward, with the work memory taken from a ledger just reset.
std::vector<Group> ledger_groups() {
    return {{"ledger lengths", cases({1000, 1024, 10007, 129600}, {2}, {1})}};
}

// Lengths 1 .. 1100 in groups of 50; columns 1, 2 and 3.
const uint64_t kShortDigests[] = {
    0x996018fb77fb4f22u,  // lengths 1 .. 50
    0x133e5db8ad36cd91u,  // lengths 51 .. 100
    0x02fb756769a909c3u,  // lengths 101 .. 150
    0xb9a4248e25098acbu,  // lengths 151 .. 200
    0x71f18c73aa55ea17u,  // lengths 201 .. 250
    0x01f9361a2f7f2a54u,  // lengths 251 .. 300
    0x4e654803ba9f8250u,  // lengths 301 .. 350
    0x73bc5fa80c18dbdau,  // lengths 351 .. 400
    0x33f10e4c94b7e9a8u,  // lengths 401 .. 450
    0x88add98d3ceab1a7u,  // lengths 451 .. 500
    0x2ec41f9898d87dc7u,  // lengths 501 .. 550
    0x180286a7555c59abu,  // lengths 551 .. 600
    0x57d565ebfbd7c338u,  // lengths 601 .. 650
    0x68bd8c9d83330200u,  // lengths 651 .. 700
    0x8caea90d2cf5baf1u,  // lengths 701 .. 750
    0xa84468c92907a130u,  // lengths 751 .. 800
    0x86c87eaea009f922u,  // lengths 801 .. 850
    0xc9fdb3cc24e95649u,  // lengths 851 .. 900
    0xe8a17be2aa8a047au,  // lengths 901 .. 950
    0x824a317a72f4cb69u,  // lengths 951 .. 1000
    0xf473f742e9b2369fu,  // lengths 1001 .. 1050
    0x4d647676496e6a91u,  // lengths 1051 .. 1100
};

// One per long length, in the order of long_groups(); columns 1 and 3.
const uint64_t kLongDigests[] = {
    0x45e0654f2ba67d26u,  // length 1024
    0xa286435d6a5b338eu,  // length 65536
    0x0bf8a9181f5143c9u,  // length 1048576
    0x94051cb376eeebc1u,  // length 59049
    0x04aa2a16070f2439u,  // length 129600
    0x6f52ead82e51aaf0u,  // length 1000
    0x87c12a08c567d1f3u,  // length 12288
    0x1a9f5762f2f5a06fu,  // length 10007
    0x3ef55a01219d9c8fu,  // length 2048
    0x9c09b75be54213aeu,  // length 4096
    0x99c6835341c4bf7au,  // length 8192
    0xda415bf0cbd84e04u,  // length 16384
    0xde00c48f067f1536u,  // length 32768
    0x2aa296b74bb32679u,  // length 131072
    0xf16a43eddf69beddu,  // length 262144
    0x87c12a08c567d1f3u,  // length 12288
    0x4676c57e2b8dec27u,  // length 393216
    0x846e3fec4d6ff6f4u,  // length 6561
    0x010527753d661d71u,  // length 15625
    0x585ab78052a48ed6u,  // length 78125
    0xff29852a38923246u,  // length 100000
    0x0b2f4e0c898f0dd4u,  // length 30030
    0x0c6ce3085db46be1u,  // length 510510
    0xbb7b9fb5b793c9a8u,  // length 6300
    0x2d61657e45e94305u,  // length 11025
    0xa724ae1eb9f74226u,  // length 3969
    0x5a4c794bf24476f2u,  // length 1573
    0xcc3932e8af23e360u,  // length 9797
    0x140ab3315601dbc3u,  // length 5324
    0xb338993790c41daau,  // length 44100
    0xad179ce660dd4eafu,  // length 110880
    0x16722bb6b7196606u,  // length 1021
    0x657e9ffe0fd51b11u,  // length 4099
    0x290006ba9c818ec1u,  // length 8198
};

// One per length of strided_groups(); strides 2 and 3, columns 1 and 2.
const uint64_t kStridedDigests[] = {
    0x987ed8616492609eu,  // length 2
    0x033f49345a449212u,  // length 3
    0x4c3728f26606ecb2u,  // length 4
    0xdb39f651e50d71fdu,  // length 5
    0xb23d8af443d40738u,  // length 7
    0x9db5b03c11ec7e32u,  // length 8
    0x8452f27db9d625f1u,  // length 12
    0x18808484eebf4f9au,  // length 16
    0x77ee7024bce33cc8u,  // length 36
    0xf2f0bec29448390eu,  // length 64
    0x74590a207d25b4dau,  // length 100
    0xc412b12736084454u,  // length 210
    0xee58e16aa152957eu,  // length 256
    0x94f50bd20dfd9339u,  // length 1000
    0x33cd6066910a88ceu,  // length 4096
};

const uint64_t kLedgerDigests[] = {
    0xf55f899db35455bfu,  // lengths 1000, 1024, 10007, 129600
};

template <size_t N>
void expect_digests(const std::vector<Group>& groups, const uint64_t (&stored)[N]) {
    ASSERT_EQ(groups.size(), N);
    for (size_t i = 0; i < N; ++i) {
        const uint64_t got = digest_of(pack::fft_mixed_radix, groups[i].cases);
        char text[80];
        std::snprintf(text, sizeof text, "digest 0x%016llx, stored 0x%016llx",
                      (unsigned long long)got, (unsigned long long)stored[i]);
        EXPECT_EQ(got, stored[i]) << groups[i].name << ": " << text;
    }
}

TEST(MixedRadixFftFrozen, EveryShortLength) { expect_digests(short_groups(), kShortDigests); }

TEST(MixedRadixFftFrozen, LongLengths) { expect_digests(long_groups(), kLongDigests); }

TEST(MixedRadixFftFrozen, StridedIndex) { expect_digests(strided_groups(), kStridedDigests); }

// The same numbers also when the work memory is taken from a ledger that
// was just reset, and every block goes back with its size.
TEST(MixedRadixFftFrozen, WorkBlocksReturned) {
    numkits_test::reset();
    expect_digests(ledger_groups(), kLedgerDigests);
    EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

}  // namespace
