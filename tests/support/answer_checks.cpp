/*
 * Flattens a value into comparable words and judges whether an answer is well formed. Both jobs
 * branch on the value's tag: one picks the storage to read, the other the rules to test, giving
 * the first broken rule as text. Neither keeps state between calls, so two readings of one value
 * differ only if its storage did.
 */
#include "tests/support/answer_checks.h"

#include <cstring>

namespace kt {
namespace {

// Functions whose results may lack a real array: the column conditioners
// copy A's missing real array as missing, and a rate change by 1/1 copies x.
bool may_lack_real_array(const std::string& name) {
    return name == "detrend" || name == "expsmooth" || name == "recenter" || name == "multirate";
}

}  // namespace

std::vector<uint64_t> raw_words(const Anyval* v) {
    std::vector<uint64_t> out;
    // Copies the bit pattern, so a NaN matches itself and -0 differs from 0 when words are
    // compared.
    auto bits = [&](double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        out.push_back(u);
    };
    out.push_back(uint64_t(uint32_t(v->tag)));
    if (v->tag == TAG_SCALAR) {
        bits(as_scalar(v)->re);
        bits(as_scalar(v)->im);
    } else if (v->tag == TAG_MATRIX) {
        const aMatrix* m = as_matrix(v);
        out.insert(out.end(), {uint64_t(uint32_t(m->ld)), m->size, uint64_t(uint32_t(m->rows)),
                               uint64_t(uint32_t(m->cols)), m->flags,
                               reinterpret_cast<uintptr_t>(m->re), reinterpret_cast<uintptr_t>(m->im)});
        // Counts whole columns of ld elements: 3 rows, 2 columns and ld 4 give 8 elements, two of
        // them gaps.
        const int64_t n = int64_t(m->ld) * m->cols;
        for (int64_t i = 0; i < n; ++i) {
            if (m->re) bits(m->re[i]);
            if (m->im) bits(m->im[i]);
        }
    } else if (v->tag == TAG_STRING) {
        out.push_back(reinterpret_cast<uintptr_t>(as_string(v)->text));
        for (const char* t = as_string(v)->text; *t; ++t) out.push_back(uint64_t(uint8_t(*t)));
    }
    return out;
}

std::string malformed_answer(const Result& r, int count, const std::string& name) {
    if (!r.value) return "no result";
    switch (r.value->tag) {
    case TAG_ERROR: {
        if (r.message().empty()) return "error value without a message";
        if (r.arg() < 0 || r.arg() > count)
            return "error \"" + r.message() + "\" names argument " + std::to_string(r.arg()) + " of " +
                   std::to_string(count);
        return "";
    }
    case TAG_SCALAR:
        return "";
    case TAG_MATRIX: {
        const aMatrix* m = r.m();
        const std::string shape = std::to_string(m->rows) + "x" + std::to_string(m->cols) + " ld " +
                                  std::to_string(m->ld) + " size " + std::to_string(m->size);
        // Tested before the size, since two negative dimensions would multiply to a plausible
        // positive product.
        if (m->rows < 0 || m->cols < 0) return "matrix of negative shape " + shape;
        // The size word counts real bytes only: 3x2 needs 48, with or without an imaginary array.
        if (uint64_t(m->size) != uint64_t(m->rows) * uint64_t(m->cols) * 8u)
            return "size word does not match the shape: " + shape;
        if (m->ld < m->rows) return "leading dimension below the row count: " + shape;
        if (!m->re && int64_t(m->rows) * m->cols > 0 && !may_lack_real_array(name))
            return "matrix without a real array: " + shape;
        return "";
    }
    default:
        return "result of tag " + std::to_string(r.value->tag);
    }
}

}  // namespace kt
