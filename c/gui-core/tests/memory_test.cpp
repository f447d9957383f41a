/*
 * Checks the two stores of gui::Memory, both addressed by Id: temporary values kept by type, and
 * persisted values that pass through JSON text. The persisted tests save one memory, load the text
 * into another and compare, or load broken text and confirm that an earlier value survives. The
 * last test has several threads update one temporary value to show that no increment is lost.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gui/persisted.hpp"

namespace {

const gui::Id kA = gui::Id::from_text("a");
const gui::Id kB = gui::Id::from_text("b");

TEST(Memory, TemporaryValuesAreTyped) {
    gui::Memory m;
    EXPECT_FALSE(m.get_temp<int>(kA).has_value());
    m.insert_temp(kA, 5);
    EXPECT_EQ(m.get_temp<int>(kA), 5);
    // Another type reads as absent; storing another type replaces.
    EXPECT_FALSE(m.get_temp<float>(kA).has_value());
    m.insert_temp(kA, std::string("x"));
    EXPECT_FALSE(m.get_temp<int>(kA).has_value());
    EXPECT_EQ(m.get_temp<std::string>(kA), "x");
    // update_temp starts from the initial value when the stored one has another type.
    EXPECT_EQ(m.update_temp<int>(kA, 10, [](int& v) { v += 1; }), 11);
    // The stored value is an int by now, so the initial 10 is ignored: 11 + 1 = 12.
    EXPECT_EQ(m.update_temp<int>(kA, 10, [](int& v) { v += 1; }), 12);
    // Removal under a type that doesn't match must leave the stored int alone.
    m.remove_temp<float>(kA);
    EXPECT_EQ(m.get_temp<int>(kA), 12);
    m.remove_temp<int>(kA);
    EXPECT_FALSE(m.get_temp<int>(kA).has_value());
    m.insert_temp(kB, 1.5);
    m.clear_temp();
    EXPECT_FALSE(m.get_temp<double>(kB).has_value());
}

TEST(Memory, PersistedValuesGoThroughJson) {
    gui::Memory m;
    gui::insert_persisted(m, kA, std::string("de"));
    // Both floats are exact in binary, so the equality after loading doesn't hinge on rounding in
    // the text.
    gui::insert_persisted(m, kB, std::vector<float>{1.5f, 2.0f});
    const std::string json = m.persisted_json();
    gui::Memory back;
    ASSERT_TRUE(back.load_persisted_json(json).has_value());
    EXPECT_EQ(gui::get_persisted<std::string>(back, kA), "de");
    EXPECT_EQ(gui::get_persisted<std::vector<float>>(back, kB), (std::vector<float>{1.5f, 2.0f}));
    EXPECT_FALSE(gui::get_persisted<int>(back, kA).has_value());
    // Saving what was just loaded must give the same text, character for character.
    EXPECT_EQ(back.persisted_json(), json);
    // Entries in identifier order, identifiers as 16 hex digits.
    const bool a_first = kA < kB;
    EXPECT_LT(json.find(a_first ? kA.to_hex() : kB.to_hex()),
              json.find(a_first ? kB.to_hex() : kA.to_hex()));
}

TEST(Memory, BadDocumentsChangeNothing) {
    gui::Memory m;
    // Gives each failed load something to damage; the loop reads this 3 back after every case.
    gui::insert_persisted(m, kA, 3);
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"{", "interface memory is not valid JSON: parse error"},
        {"[]", "interface memory entry is invalid: expected version 1 and a list of values"},
        {R"({"version":2,"values":[]})",
         "interface memory entry is invalid: expected version 1 and a list of values"},
        {R"({"version":1,"values":[{"id":"0000000000000001"}]})",
         "interface memory entry is invalid: each value needs an id, a type and a value"},
        {R"({"version":1,"values":[{"id":"xyz","type":"i","value":1}]})",
         "interface memory entry is invalid: identifier \"xyz\""},
        {R"({"version":1,"values":[{"id":"0000000000000000","type":"i","value":1}]})",
         "interface memory entry is invalid: identifier \"0000000000000000\""},
    };
    for (const Case& c : cases) {
        const auto result = m.load_persisted_json(c.text);
        // Has to stop the test on an unexpected success, because the next check reads error().
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error().to_string(), c.error);
        EXPECT_EQ(gui::get_persisted<int>(m, kA), 3);
    }
}

TEST(MemoryThreads, OneLockPerUpdate) {
    gui::Memory m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&m] {
            // The read, the increment and the write must happen as one step. Otherwise two threads
            // could both read 7 and both store 8, and the total would fall short of 4 * 500 =
            // 2000.
            for (int i = 0; i < 500; ++i) m.update_temp<int>(kA, 0, [](int& v) { ++v; });
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(m.get_temp<int>(kA), 2000);
}

}  // namespace
