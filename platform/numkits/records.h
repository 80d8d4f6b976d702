// Inner interface of the numeric-utility library's matrix records: what a
// computation tests before it reads or writes a record.
#pragma once

#include <cstdint>

#include "host/numkits.h"

namespace numkits_detail {

// A record that holds storage for rows x cols elements of a known type.
bool holds_storage(const _univ_mat* m);
// The same, of the given element type.
inline bool holds(const _univ_mat* m, int32_t type) {
    return m && m->type == type && holds_storage(m);
}

}  // namespace numkits_detail
