#pragma once
// Frames laid one after another, as a line or a socket hands them over.

#include "link/frame.h"

#include <initializer_list>

namespace dpm::test {

inline link::Bytes join(std::initializer_list<link::Bytes> parts) {
    link::Bytes all;
    for (const link::Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace dpm::test
