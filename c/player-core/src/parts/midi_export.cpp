/*
 * Turns a finished score into the bytes of a MIDI file. The header takes its length, tempo and
 * resolution from the score, the notes go to one track, or to six for the guitar, and the pedal
 * and sound-off actions become controller events. The filled export structure then goes to the
 * encoder, whose failure comes back as a player error.
 */
#include "player/parts/midi_export.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/numeric.hpp"
#include "midi/files/write/encode.hpp"

namespace player {
namespace {

constexpr std::uint8_t kDamper = 64;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kStrings = 6;

struct RoleTrack {
    std::uint8_t channel;
    std::optional<std::uint8_t> program;  // General MIDI, 0-based
};

// Channels count from 0, so 9 is the General MIDI percussion channel, which is why drums name no
// program. The guitar's channel is the first of six.
RoleTrack role_track(Role role) {
    switch (role) {
        case Role::keys:
            return {7, 0};  // Acoustic Grand Piano
        case Role::bass:
            return {0, 33};  // Electric Bass (finger)
        case Role::drums:
            return {9, std::nullopt};
        case Role::guitar:
            return {1, 27};  // Electric Guitar (clean); the string adds to the channel
    }
    // A role without a track layout ends the process, since there is no sensible channel to fall
    // back on.
    std::fprintf(stderr, "player: score role %u is not a part role\n", static_cast<unsigned>(role));
    std::abort();
}

midi::MidiNote note_of(const ScoreEvent& event) {
    return {event.start_tick, event.end_tick, event.pitch, event.velocity};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> export_take_midi(const Score& score,
                                                                 std::string_view track_name) {
    midi::MidiExport out;
    out.header.length_ticks = score.length_ticks;
    // MIDI tempo is microseconds per quarter note: 120 beats per minute gives 60,000,000 / 120 =
    // 500,000.
    out.header.tempo =
        base::round_sat<std::uint32_t>(60'000'000.0 / static_cast<double>(score.tempo));
    // Keeps the 16 bits as they are; a resolution of 32768 or more would come out negative.
    out.header.ticks_per_quarter = std::bit_cast<std::int16_t>(score.ticks_per_quarter);

    const RoleTrack base_track = role_track(score.role);
    if (score.role == Role::guitar) {
        out.tracks.reserve(kStrings);
        // One track and channel per string, channels 1 to 6, so that equal pitches on two strings
        // stay apart. Track names count from 1.
        for (std::uint8_t s = 0; s < kStrings; ++s) {
            midi::MidiTrack track;
            track.name = fmt::format("{} {}", track_name, s + 1);
            track.channel = static_cast<std::uint8_t>(base_track.channel + s);
            track.program = base_track.program;
            for (const ScoreEvent& event : score.events) {
                // A string without notes still gets its track. A lane above 5 would match none,
                // but finalize_score refuses such guitar events.
                if (event.lane == s) track.notes.push_back(note_of(event));
            }
            out.tracks.push_back(std::move(track));
        }
    } else {
        midi::MidiTrack track;
        track.name = std::string(track_name);
        track.channel = base_track.channel;
        track.program = base_track.program;
        track.notes.reserve(score.events.size());
        for (const ScoreEvent& event : score.events) track.notes.push_back(note_of(event));
        out.tracks.push_back(std::move(track));
    }

    for (const HandAction& action : score.actions) {
        // The damper is sent as fully down (127) or fully up (0). ReleaseAll becomes controller
        // 120, which silences notes that are still sounding.
        switch (action.kind) {
            case HandActionKind::PedalDown:
                out.controls.push_back({0, action.tick, kDamper, 127});
                break;
            case HandActionKind::PedalUp:
                out.controls.push_back({0, action.tick, kDamper, 0});
                break;
            case HandActionKind::ReleaseAll:
                out.controls.push_back({0, action.tick, kAllSoundOff, 0});
                break;
            case HandActionKind::Strike:
            case HandActionKind::Release:
                break;  // the notes carry them
        }
    }

    auto bytes = midi::encode_midi_export(out);
    // The encoder's own error type ends here; callers get its text inside an Error.
    if (!bytes) return std::unexpected(Error::midi_export(bytes.error().to_string()));
    return std::move(*bytes);
}

}  // namespace player
