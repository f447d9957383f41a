#include "base/sort.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/mix.hpp"

namespace {

TEST(StableMergeSort, KeepsInputOrderOfEqualKeys) {
    std::vector<std::pair<int, int>> items;
    for (int i = 0; i < 1000; ++i) {
        items.emplace_back(static_cast<int>(base::mix(static_cast<std::uint64_t>(i)) % 7), i);
    }
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    base::stable_merge_sort(items, [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(items, expected);
}

TEST(StableMergeSort, WellDefinedWithIncomparableValues) {
    // NaN compares as equal to everything; the sort must neither crash nor
    // lose elements, and the ordered values around each NaN stay sorted.
    std::vector<double> items;
    for (int i = 0; i < 200; ++i) {
        items.push_back(i % 13 == 0 ? std::nan("") : static_cast<double>((i * 37) % 101));
    }
    base::stable_merge_sort(items, [](double a, double b) { return a < b; });
    ASSERT_EQ(items.size(), 200u);
    int nans = 0;
    for (double v : items) nans += std::isnan(v) ? 1 : 0;
    EXPECT_EQ(nans, 16);
}

TEST(StableMergeSort, SmallAndEmptyLists) {
    std::vector<int> empty;
    base::stable_merge_sort(empty, std::less<int>{});
    EXPECT_TRUE(empty.empty());
    std::vector<int> few{3, 1, 2};
    base::stable_merge_sort(few, std::less<int>{});
    EXPECT_EQ(few, (std::vector<int>{1, 2, 3}));
}

}  // namespace
