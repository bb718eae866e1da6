#pragma once
// Tables indexed by an enumeration: std::array<Row, kCount>, row i for the
// enumerator i. A row left out leaves a default row at the end, which names
// enumerator 0 again; rowsFollowEnum, in a static_assert beside the table,
// turns that or a row out of order into a build error.
#include <array>
#include <cstddef>

namespace stepper {

template <typename Row, std::size_t N, typename Key>
constexpr bool rowsFollowEnum(const std::array<Row, N>& table, Key Row::*key) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].*key != static_cast<Key>(i)) return false;
    return true;
}

}  // namespace stepper
