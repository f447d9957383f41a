#include "base/sort.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

// Renders NaN as "NaN" so that lists with NaN compare as text.
std::vector<std::string> shown(const std::vector<double>& items) {
    std::vector<std::string> out;
    for (double v : items) out.push_back(std::isnan(v) ? "NaN" : std::to_string(v));
    return out;
}

TEST(StableMergeSort, WellDefinedWithIncomparableValues) {
    // NaN compares as equal to everything: nothing moves across it by
    // insertion, so [3, 1, NaN, 2, 0] sorts as two pieces.
    const double nan = std::nan("");
    std::vector<double> short_list{3, 1, nan, 2, 0};
    base::stable_merge_sort(short_list, [](double a, double b) { return a < b; });
    EXPECT_EQ(shown(short_list), shown({1, 3, nan, 0, 2}));
    // A merge takes the right-hand element only when it is less than the
    // left-hand one, so it never passes a NaN: 12.5 lands after 12, 30 after
    // everything, and the NaN keeps its place between 17 and 18.
    std::vector<double> long_list{10, 11, 12, 13, 14, 15, 16, 17,   nan,
                                  18, 19, 20, 21, 22, 23, 24, 12.5, 30};
    base::stable_merge_sort(long_list, [](double a, double b) { return a < b; });
    EXPECT_EQ(shown(long_list),
              shown({10, 11, 12, 12.5, 13, 14, 15, 16, 17, nan, 18, 19, 20, 21, 22, 23, 24, 30}));
}

TEST(StableMergeSort, SmallAndEmptyLists) {
    std::vector<int> empty;
    base::stable_merge_sort(empty, std::less<int>{});
    EXPECT_TRUE(empty.empty());
    std::vector<int> few{3, 1, 2};
    base::stable_merge_sort(few, std::less<int>{});
    EXPECT_EQ(few, (std::vector<int>{1, 2, 3}));
}

// Under a strict weak order the cheap roads give stable_merge_sort's list:
// already ordered, reversed, mixed with ties, and with an ordered prefix.
TEST(StableSortStrictWeak, TheCheapSortsGiveTheMergeSortsListUnderAStrictWeakOrder) {
    using Item = std::pair<int, int>;  // key, input position
    const auto by_key = [](const Item& a, const Item& b) { return a.first < b.first; };
    std::vector<Item> mixed, ordered, reversed, prefixed;
    for (int i = 0; i < 300; ++i) {
        mixed.emplace_back(static_cast<int>(base::mix(static_cast<std::uint64_t>(i)) % 9), i);
        ordered.emplace_back(i / 4, i);
        reversed.emplace_back(-(i / 3), i);
        prefixed.emplace_back(
            i < 200 ? i / 5 : static_cast<int>(base::mix(static_cast<std::uint64_t>(i)) % 50), i);
    }
    for (auto& list : {mixed, ordered, reversed, prefixed, std::vector<Item>{},
                       std::vector<Item>{{1, 0}}, std::vector<Item>{{2, 0}, {1, 1}, {2, 2}}}) {
        auto expected = list;
        base::stable_merge_sort(expected, by_key);
        auto sorted = list;
        base::stable_sort_strict_weak(sorted, by_key);
        EXPECT_EQ(sorted, expected);
        auto inserted = list;
        base::stable_insertion_sort(inserted.begin(), inserted.end(), by_key);
        EXPECT_EQ(inserted, expected);
    }
}

}  // namespace
