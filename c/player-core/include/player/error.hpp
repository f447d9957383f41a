#pragma once
// The one error type of player-core. Each kind renders one fixed English
// text; the texts are shown to the player as they are.
#include <cstdint>
#include <string>

namespace player {

struct Error {
    enum class Kind : std::uint8_t {
        InvalidNote,    // "Invalid note on the performance clock"
        InvalidString,  // "Invalid string"
        MidiExport,     // the Standard MIDI File writer's text, in `detail`
        SoundBank,      // a sound bank's text (unpacking, checks, parsing), in `detail`
    };
    Kind kind = Kind::InvalidNote;
    std::string detail;

    static Error invalid_note() { return {Kind::InvalidNote, {}}; }
    static Error invalid_string() { return {Kind::InvalidString, {}}; }
    static Error midi_export(std::string text) { return {Kind::MidiExport, std::move(text)}; }
    static Error sound_bank(std::string text) { return {Kind::SoundBank, std::move(text)}; }

    std::string to_string() const;
    bool operator==(const Error&) const = default;
};

}  // namespace player
