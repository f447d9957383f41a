#include "player/session/worker.hpp"

#include <utility>
#include <variant>

namespace player {

std::uint8_t patch_tag(const std::optional<ProgramDescriptor>& patch) noexcept {
    if (!patch) return kNothingLoadedTag;
    return static_cast<std::uint8_t>(patch->value.index());
}

std::uint8_t PatchSlot::tag() const {
    const std::lock_guard lock(mutex_);
    return patch_tag(patch_);
}

bool PatchSlot::matches(const ProgramDescriptor& wanted) const {
    const std::lock_guard lock(mutex_);
    // Variant equality: same alternative, then names byte for byte or all
    // digest bytes.
    return patch_.has_value() && *patch_ == wanted;
}

void PatchSlot::store(const ProgramDescriptor& patch) {
    ProgramDescriptor copy = patch;  // allocate before taking the lock
    const std::lock_guard lock(mutex_);
    patch_ = std::move(copy);
}

std::expected<PlayingInstrument, Error> build_playing_instrument(Role role,
                                                                 std::uint32_t sample_rate,
                                                                 const Sound& sound) {
    auto engine = create_instrument_engine(role, sample_rate, sound);
    if (!engine) return std::unexpected(std::move(engine.error()));
    auto auditions = build_audition_voices(role, sample_rate, sound);
    if (!auditions) return std::unexpected(std::move(auditions.error()));
    return PlayingInstrument{std::move(*auditions), std::move(*engine)};
}

KitMix frame_kit(const Sound& sound, bool ignore_take_sound) noexcept {
    if (sound.bypass || ignore_take_sound) return KitMix{};
    return sound.kit;
}

}  // namespace player
