#pragma once
// The one action of a drawing pass: a one-byte tag and its payload, copied
// by value. Panels, the stage and the menus write at most one per pass; the
// dispatcher applies it on the interface thread. An empty action slot is an
// absent `std::optional<PlayerAction>`.
#include <cstdint>

#include "player/stream/audition.hpp"

namespace player_kit {

// Tags 6, 8, 25 and 26 are not used.
enum class PlayerActionTag : std::uint8_t {
    ApplySettings = 0,
    SetStyle = 1,
    NewPerformance = 2,
    Undo = 3,
    Redo = 4,
    ShowGuide = 5,
    Audition = 7,
    SelectBeats = 9,
    ApplyChart = 10,
    NewTake = 11,
    OutputGain = 12,
    TogglePlayback = 13,
    Stop = 14,
    ResetSettings = 15,
    SelectTake = 16,
    CopyTake = 17,
    SetLanguage = 18,
    ToggleFinish = 19,
    Open = 20,
    Save = 21,
    ExportWav = 22,
    ExportMidi = 23,
    RetryAudio = 24,
    ToggleFollowHost = 27,
};

// An optional run of beats [first, end): present while bit 0 of `flag` is set.
struct BeatSelection {
    std::uint16_t flag = 0;
    std::uint16_t first = 0;
    std::uint16_t end = 0;
    bool present() const noexcept { return (flag & 1u) != 0; }
    bool operator==(const BeatSelection&) const = default;
};

struct PlayerAction {
    PlayerActionTag tag = PlayerActionTag::ApplySettings;
    // `SetStyle`: style 0..=53, 54 automatic; `SelectTake`: slot 0 (A) or 1
    // (B); `SetLanguage`: the language byte. 0 for every other case.
    std::uint8_t value = 0;
    player::AuditionEvent audition;  // `Audition` only
    BeatSelection beats;             // `SelectBeats` only
    bool operator==(const PlayerAction&) const = default;

    static PlayerAction plain(PlayerActionTag tag) noexcept { return {tag, 0, {}, {}}; }
    static PlayerAction set_style(std::uint8_t style) noexcept {
        return {PlayerActionTag::SetStyle, style, {}, {}};
    }
    static PlayerAction select_take(std::uint8_t slot) noexcept {
        return {PlayerActionTag::SelectTake, slot, {}, {}};
    }
    static PlayerAction set_language(std::uint8_t language) noexcept {
        return {PlayerActionTag::SetLanguage, language, {}, {}};
    }
    static PlayerAction audition_note(const player::AuditionEvent& event) noexcept {
        return {PlayerActionTag::Audition, 0, event, {}};
    }
    static PlayerAction select_beats(const BeatSelection& beats) noexcept {
        return {PlayerActionTag::SelectBeats, 0, {}, beats};
    }
};

}  // namespace player_kit
