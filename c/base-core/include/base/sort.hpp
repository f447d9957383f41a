#pragma once
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <utility>
#include <vector>

namespace base {

// Stable merge sort that only ever asks `less(b, a)` to decide whether the
// right-hand element moves before the left-hand one. It stays well defined
// for comparators that are not strict weak orders (for example ones that
// treat incomparable floats as equal), where std::sort and std::stable_sort
// are undefined. Equal elements keep their input order.
template <typename T, typename Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
    const std::size_t n = items.size();
    if (n < 2) return;
    // Short runs by insertion, then bottom-up merges.
    constexpr std::size_t kRun = 16;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = start + kRun < n ? start + kRun : n;
        for (std::size_t i = start + 1; i < end; ++i) {
            std::size_t j = i;
            while (j > start && less(items[j], items[j - 1])) {
                std::swap(items[j], items[j - 1]);
                --j;
            }
        }
    }
    if (n <= kRun) return;
    std::vector<T> buffer;
    buffer.reserve(n);
    for (std::size_t width = kRun; width < n; width *= 2) {
        buffer.clear();
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = left + width < n ? left + width : n;
            const std::size_t right = left + 2 * width < n ? left + 2 * width : n;
            std::size_t i = left, j = mid;
            while (i < mid && j < right) {
                if (less(items[j], items[i])) {
                    buffer.push_back(std::move(items[j++]));
                } else {
                    buffer.push_back(std::move(items[i++]));
                }
            }
            while (i < mid) buffer.push_back(std::move(items[i++]));
            while (j < right) buffer.push_back(std::move(items[j++]));
        }
        for (std::size_t k = 0; k < n; ++k) items[k] = std::move(buffer[k]);
    }
}

// Stable insertion sort of a short range, in place and without the heap.
// Under a strict weak order it gives the list any stable sort gives.
template <typename It, typename Less>
void stable_insertion_sort(It first, It last, Less less) {
    if (first == last) return;
    for (It i = std::next(first); i != last; ++i) {
        for (It j = i; j != first && less(*j, *std::prev(j)); --j) std::iter_swap(j, std::prev(j));
    }
}

// Stable sort for a comparator that is a strict weak order (lexicographic
// integer keys, say). Every stable sort then gives the one same result,
// stable_merge_sort's included, so this one takes the cheap road: a list
// already in order is left as it is after one pass, and any other is ordered
// through a permutation of indices, so that each item moves only once.
template <typename T, typename Less>
void stable_sort_strict_weak(std::vector<T>& items, Less less) {
    const std::size_t n = items.size();
    std::size_t ordered = 1;
    while (ordered < n && !less(items[ordered], items[ordered - 1])) ++ordered;
    if (ordered >= n) return;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Equal items keep their input order: the index breaks the tie.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (less(items[a], items[b])) return true;
        if (less(items[b], items[a])) return false;
        return a < b;
    });
    std::vector<T> sorted;
    sorted.reserve(n);
    for (const std::size_t index : order) sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

}  // namespace base
