/*
 * Checks the MIDI file written for one role's score at three depths: exact bytes, refusals, and a
 * reading by an outside library. finished builds and finalizes a score, export_ok turns it into
 * bytes, and chunks splits those into tracks, the first of which holds the tempo. Refusal cases
 * edit the score after it was finished, so the exporter itself has to catch the bad value. The
 * last test writes files to a temporary folder, lets a Python script print what it reads, and
 * compares that with text computed from the score.
 */
#include "player/parts/midi_export.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "temp_testing/program.hpp"
#include "temp_testing/temp_folder.hpp"

namespace {

using player::HandActionKind;
using player::Role;
using player::Score;
using player::ScoreEvent;

using Bytes = std::vector<std::uint8_t>;

ScoreEvent note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch, std::uint8_t lane = 0,
                std::uint8_t velocity = 100) {
    ScoreEvent e;
    e.start_tick = start;
    e.end_tick = end;
    e.pitch = pitch;
    e.lane = lane;
    e.velocity = velocity;
    return e;
}

// The default length of 15,360 ticks is four bars of four quarters. finalize_score may change the
// events it gets: the exporter refuses a note that ends past the length, so the keys note given
// below as 7680 to 20,000 can be exported only because finishing brings its end inside.
Score finished(Role role, float tempo, std::vector<ScoreEvent> events,
               std::vector<player::HandAction> actions = {}, std::uint64_t length = 15'360) {
    Score s;
    s.role = role;
    s.tempo = tempo;
    s.ticks_per_quarter = 960;
    s.length_ticks = length;
    s.events = std::move(events);
    s.actions = std::move(actions);
    const auto r = player::finalize_score(s);
    // The streamed error() is evaluated only if the check fails, so it is not called on a result
    // that holds a value.
    EXPECT_TRUE(r.has_value()) << r.error().to_string();
    return s;
}

Bytes export_ok(const Score& s, std::string_view name) {
    auto bytes = player::export_take_midi(s, name);
    EXPECT_TRUE(bytes.has_value()) << bytes.error().to_string();
    return bytes.value_or(Bytes{});
}

// MIDI files store lengths with the highest byte first. The upper bytes are widened to unsigned
// before the shift, since a byte promoted to int and shifted by 24 could run into the sign bit.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Track chunks of a file, each as its event bytes.
std::vector<Bytes> chunks(const Bytes& file) {
    std::vector<Bytes> out;
    // The header chunk takes 8 bytes of tag and length and 6 bytes of content, so the first track
    // starts at 14.
    std::size_t at = 14;
    while (at + 8 <= file.size()) {
        const std::size_t length = be32(file, at + 4);
        out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 8 + length;
    }
    // Bytes left over after the last whole chunk show up here.
    EXPECT_EQ(at, file.size());
    return out;
}

// In these bytes 03 C0 is 960 ticks per quarter and 07 A1 20 is 500,000 microseconds. Delta times
// carry 7 bits per byte: 83 60 is 3 x 128 + 96 = 480, the length of the note, and F4 20 is 14,880,
// which brings the end of the track to 15,360.
TEST(TakeMidiExport, DrumsScoreGivesTheWriterExampleBytes) {
    const Score s = finished(Role::drums, 120.0f, {note(0, 480, 36, 36)});
    const Bytes expected = {
        0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02, 0x03, 0xC0, 0x4D,
        0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x15, 0x00, 0xFF, 0x03, 0x05, 0x54, 0x65, 0x6D, 0x70,
        0x6F, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0xF8, 0x00, 0xFF, 0x2F, 0x00, 0x4D, 0x54,
        0x72, 0x6B, 0x00, 0x00, 0x00, 0x17, 0x00, 0xFF, 0x03, 0x05, 0x44, 0x72, 0x75, 0x6D, 0x73,
        0x00, 0x99, 0x24, 0x64, 0x83, 0x60, 0x89, 0x24, 0x00, 0xF4, 0x20, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(export_ok(s, "Drums"), expected);
}

// 60,000,000 / 106 is 566,037.7, so the expected 566,038 tells rounding from truncation.
TEST(TakeMidiExport, TempoIsRoundedMicrosecondsPerQuarter) {
    const struct {
        float bpm;
        std::uint32_t tempo;
    } cases[] = {{120.0f, 500'000}, {106.0f, 566'038}, {20.0f, 3'000'000}, {320.0f, 187'500}};
    for (const auto& c : cases) {
        const Bytes file = export_ok(finished(Role::keys, c.bpm, {}), "Keys");
        const Bytes conductor = chunks(file).at(0);
        // The fixed offsets below depend on this layout: 9 bytes for the name event, then 4 bytes
        // before the three tempo bytes at 13 to 15.
        ASSERT_EQ(conductor.size(), 21u);
        const std::uint32_t tempo =
            std::uint32_t{conductor[13]} << 16 | std::uint32_t{conductor[14]} << 8 | conductor[15];
        EXPECT_EQ(tempo, c.tempo) << c.bpm;
        EXPECT_EQ(file[12] << 8 | file[13], 960);
    }
}

TEST(TakeMidiExport, EmptyScoresStillExportEveryTrack) {
    // Keys: name, program 0 on channel 7, end at the length.
    const auto keys = chunks(export_ok(finished(Role::keys, 120.0f, {}), "K"));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1],
              (Bytes{0x00, 0xFF, 0x03, 0x01, 'K', 0x00, 0xC7, 0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}));
    // Guitar: six string tracks "G 1" to "G 6" on channels 1 to 6, program 27.
    const auto guitar = chunks(export_ok(finished(Role::guitar, 120.0f, {}), "G"));
    ASSERT_EQ(guitar.size(), 7u);
    for (std::uint8_t s = 0; s < 6; ++s) {
        // In a status byte the upper half C means program change and the lower half is the
        // channel, so 0xC1 + s gives each string a channel of its own. The closing delta F8 00 is
        // 120 x 128 = 15,360.
        EXPECT_EQ(guitar[s + 1],
                  (Bytes{0x00, 0xFF, 0x03, 0x03, 'G', ' ', static_cast<std::uint8_t>('1' + s), 0x00,
                         static_cast<std::uint8_t>(0xC1 + s), 27, 0xF8, 0x00, 0xFF, 0x2F, 0x00}));
    }
    // Drums: channel 9 and no program change.
    const auto drums = chunks(export_ok(finished(Role::drums, 120.0f, {}), "D"));
    ASSERT_EQ(drums.size(), 2u);
    EXPECT_EQ(drums[1], (Bytes{0x00, 0xFF, 0x03, 0x01, 'D', 0xF8, 0x00, 0xFF, 0x2F, 0x00}));
}

// The limits follow from field widths. Tempo has 24 bits, at most 16,777,215: 60,000,000 / 3.5 =
// 17,142,857 is too large, while 3.6 BPM gives 16,666,667 and fits. Ticks per quarter have 15
// bits, so 32,767 is the last value that passes, and a length of 2^32 is one more than 32 bits can
// hold. A track name may have 1024 bytes, counted after a guitar string's number is added.
TEST(TakeMidiExport, RefusalsCarryTheWriterText) {
    constexpr const char* kNote =
        "invalid SMF export: invalid note pitch, velocity or tick interval";
    constexpr const char* kTempo = "invalid SMF export: tempo or PPQ outside SMF bounds";
    constexpr const char* kBounds = "SMF export exceeds its supported size bounds";
    const Score good = finished(Role::guitar, 120.0f, {note(0, 480, 40)});
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(Score&);
        std::size_t name_bytes;
        const char* error;  // nullptr: passes
    } cases[] = {
        {"unfinished empty note", [](Score& s) { s.events[0].end_tick = 0; }, 1, kNote},
        {"note past the length", [](Score& s) { s.events[0].end_tick = 15'361; }, 1, kNote},
        {"tempo 0", [](Score& s) { s.tempo = 0.0f; }, 1, kTempo},
        {"tempo negative", [](Score& s) { s.tempo = -120.0f; }, 1, kTempo},
        {"tempo NaN", [](Score& s) { s.tempo = std::nanf(""); }, 1, kTempo},
        {"tempo 3.5 BPM", [](Score& s) { s.tempo = 3.5f; }, 1, kTempo},
        {"tempo 3.6 BPM", [](Score& s) { s.tempo = 3.6f; }, 1, nullptr},
        {"ppq 0", [](Score& s) { s.ticks_per_quarter = 0; }, 1, kTempo},
        {"ppq 32768", [](Score& s) { s.ticks_per_quarter = 32'768; }, 1, kTempo},
        {"ppq 32767", [](Score& s) { s.ticks_per_quarter = 32'767; }, 1, nullptr},
        {"length 2^32", [](Score& s) { s.length_ticks = 4'294'967'296; }, 1, kBounds},
        // Guitar names gain " 1" to " 6": 1022 bytes fit, 1023 do not.
        {"guitar name 1022", [](Score&) {}, 1022, nullptr},
        {"guitar name 1023", [](Score&) {}, 1023, kBounds},
        {"keys name 1024", [](Score& s) { s.role = Role::keys; }, 1024, nullptr},
        {"keys name 1025", [](Score& s) { s.role = Role::keys; }, 1025, kBounds},
    };
    for (const auto& c : cases) {
        // Each case edits its own copy, so one bad value cannot reach the next case.
        Score s = good;
        c.edit(s);
        const auto r = player::export_take_midi(s, std::string(c.name_bytes, 'n'));
        if (c.error == nullptr) {
            EXPECT_TRUE(r.has_value()) << c.what << ": " << r.error().to_string();
        } else {
            ASSERT_FALSE(r.has_value()) << c.what;
            EXPECT_EQ(r.error().to_string(), c.error) << c.what;
            EXPECT_EQ(r.error().kind, player::Error::Kind::MidiExport) << c.what;
        }
    }
}

// --- Read back by an independent reader (mido) ---------------------------

using temp_testing::run_program;

// An interpreter that can import mido: the system one first, as a version
// manager's python3 on the PATH may lack the Debian package.
std::string python_with_mido() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (run_program({candidate, "-c", "import mido"}).status == 0) return candidate;
    }
    // Empty means that no candidate could import the module; the caller has to test for it before
    // running anything.
    return {};
}

// A folder only this process can use, removed with what it holds.
struct PrivateFolder {
    temp_testing::TempFolder folder{"vantorelle-export"};
    // An empty path means the folder could not be made. It must be checked before use, since
    // run_reader would then build a path such as "/keys.mid" in the root directory.
    std::string path() const { return folder.ok() ? folder.path().string() : std::string(); }
};

std::string run_reader(const std::string& python, const std::string& folder, const Bytes& file,
                       const std::string& tag) {
    const std::string path = folder + "/" + tag + ".mid";
    {
        // The inner block ends the stream's life, which flushes and closes the file before Python
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        EXPECT_TRUE(out.good()) << path;
    }
    const std::string script =
        std::string(VANTORELLE_SOURCE_DIR) + "/c/player-core/tests/parts/read_midi.py";
    const temp_testing::ProgramRun run = run_program({python, script, path});
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// What the reader must find, computed from the score by the export's rules.
std::string expected_reading(const Score& s, const std::string& name, std::uint32_t tempo) {
    struct Part {
        std::string name;
        std::uint8_t channel;
        int program;  // -1: none
        // An empty list takes the notes of all lanes; a guitar part names the one string it keeps.
        std::vector<std::uint8_t> lanes;
    };
    std::vector<Part> parts;
    switch (s.role) {
        case Role::keys:
            parts.push_back({name, 7, 0, {}});
            break;
        case Role::bass:
            parts.push_back({name, 0, 33, {}});
            break;
        case Role::drums:
            parts.push_back({name, 9, -1, {}});
            break;
        case Role::guitar:
            for (std::uint8_t string = 0; string < 6; ++string) {
                parts.push_back({fmt::format("{} {}", name, string + 1),
                                 static_cast<std::uint8_t>(1 + string),
                                 27,
                                 {string}});
            }
            break;
    }
    std::string out =
        fmt::format("format 1 division {} tracks {}\n", s.ticks_per_quarter, parts.size() + 1);
    out += fmt::format("track 0\nname Tempo\ntempo 0 {}\nend {}\n", tempo, s.length_ticks);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        out += fmt::format("track {}\nname {}\n", i + 1, p.name);
        if (p.program >= 0) out += fmt::format("program 0 {} {}\n", p.channel, p.program);
        // Pedal actions belong to the role as a whole, so they are expected once, on the first
        // track, even when guitar has six. Controller 64 is the sustain pedal and 120 cuts all
        // sound. Strikes and releases match none of the branches and add no line.
        if (i == 0) {
            for (const player::HandAction& a : s.actions) {
                if (a.kind == HandActionKind::PedalDown) {
                    out += fmt::format("control {} {} 64 127\n", a.tick, p.channel);
                } else if (a.kind == HandActionKind::PedalUp) {
                    out += fmt::format("control {} {} 64 0\n", a.tick, p.channel);
                } else if (a.kind == HandActionKind::ReleaseAll) {
                    out += fmt::format("control {} {} 120 0\n", a.tick, p.channel);
                }
            }
        }
        out += fmt::format("end {}\n", s.length_ticks);
        std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int, int>> notes;
        for (const ScoreEvent& e : s.events) {
            if (!p.lanes.empty() && e.lane != p.lanes[0]) continue;
            notes.emplace_back(e.start_tick, e.end_tick, p.channel, e.pitch, e.velocity);
        }
        // Ordered by start, end, channel, pitch and velocity, so that the order of events in the
        // score does not matter. The reader has to list its notes in the same order.
        std::sort(notes.begin(), notes.end());
        for (const auto& [start, end, channel, key, velocity] : notes) {
            out += fmt::format("note {} {} {} {} {}\n", start, end, channel, key, velocity);
        }
    }
    return out;
}

TEST(TakeMidiExport, IndependentReaderFindsEveryRoleAsWritten) {
    // The reader is one of the test's dependencies (scripts/install-deps
    // installs python3-mido): without it the check fails rather than passing
    // unseen.
    const std::string python = python_with_mido();
    ASSERT_FALSE(python.empty()) << "python3 with mido is missing: run scripts/install-deps";
    // Has to outlive the loop below, because the files written there are removed together with the
    // folder.
    const PrivateFolder folder;
    ASSERT_FALSE(folder.path().empty()) << "mkdtemp failed under " << temp_testing::temp_root();

    // Strike and Release travel as the notes themselves: no control is written for them.
    const std::vector<player::HandAction> pedal = {
        {HandActionKind::Strike, 0, 0},       {HandActionKind::Release, 0, 1920},
        {HandActionKind::PedalDown, 0, 0},    {HandActionKind::PedalUp, 0, 1900},
        {HandActionKind::PedalDown, 0, 1920}, {HandActionKind::ReleaseAll, 0, 7680},
        {HandActionKind::PedalDown, 0, 7680}, {HandActionKind::PedalUp, 0, 15'360}};
    // The notes aim at spots where on and off events can be confused. Keys repeat pitch 67 with
    // one note ending at 960 where the next starts, and guitar plays pitch 50 on strings 2 and 3
    // at once, which just the channel tells apart. Guitar string 4 has no notes but still has to
    // give a track. The tempo is worked out apart from the exporter: 60,000,000 / 96.5 = 621,761.7
    // becomes 621,762.
    const struct {
        const char* tag;
        Score score;
        std::uint32_t tempo;
    } cases[] = {
        {"keys",
         finished(Role::keys, 106.0f,
                  {note(0, 1920, 43, 0, 70), note(0, 1920, 62, 1, 90), note(0, 960, 67, 1, 85),
                   note(960, 1920, 67, 1, 80), note(1920, 3840, 43, 0, 72),
                   note(1920, 9000, 59, 1, 64), note(7680, 20'000, 60, 1, 127)},
                  pedal),
         566'038},
        {"bass",
         finished(Role::bass, 120.0f,
                  {note(0, 400, 43, 2, 100), note(480, 960, 43, 2, 90), note(960, 1900, 50, 3, 95),
                   note(1920, 3840, 38, 1, 110), note(14'400, 15'360, 40, 0, 1)}),
         500'000},
        {"drums",
         finished(Role::drums, 96.5f,
                  {note(0, 120, 36, 36, 110), note(0, 120, 42, 42, 80), note(240, 360, 42, 42, 60),
                   note(480, 600, 38, 38, 100), note(480, 600, 42, 42, 70),
                   note(15'240, 15'360, 49, 49, 127)}),
         621'762},
        {"guitar",
         finished(Role::guitar, 140.0f,
                  {note(0, 960, 43, 0, 90), note(0, 960, 47, 1, 88), note(0, 960, 50, 2, 86),
                   note(0, 960, 55, 3, 84), note(0, 960, 67, 5, 82), note(960, 1920, 50, 2, 70),
                   note(960, 1920, 50, 3, 70), note(1920, 2400, 45, 1, 100)},
                  pedal),
         428'571},
    };
    for (const auto& c : cases) {
        const Bytes file = export_ok(c.score, "Vantorelle");
        EXPECT_EQ(run_reader(python, folder.path(), file, c.tag),
                  expected_reading(c.score, "Vantorelle", c.tempo))
            << c.tag;
    }
}

}  // namespace
