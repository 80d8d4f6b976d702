// What FFTW may be asked to do under an address-space limit. FFTW's planner
// and some of its algorithms allocate on their own and abort the process
// when an allocation fails, so the Fourier and the numeric-utility library
// let it plan or execute only a transform whose memory is known to be there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fftw_guard {

// Work memory FFTW may take on its own while planning and executing a
// transform (one-dimensional, a batch of them, or two-dimensional) whose
// longest dimension has n values: measured, up to about 100 bytes per value
// when n has a prime factor above 13 (Rader's algorithm, complex data and
// the strided dimension of a two-dimensional real transform), a few KB for
// lengths of smaller factors, plus buffers of the transform's size for the
// longest of them. This allows 128 bytes per value in the first case, 64 in
// the second, and 4 MB besides.
size_t own_bytes(uint64_t n);

// True when a block of `bytes` of address space can be had now.
bool address_space_available(size_t bytes);

// True when FFTW may plan and execute such a transform now: its own work
// memory is there beyond the arrays the caller has already taken. A count
// larger than the longest dimension only asks for more.
inline bool room_for_transform(uint64_t n) { return address_space_available(own_bytes(n)); }

}  // namespace fftw_guard
