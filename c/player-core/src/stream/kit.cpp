/*
 * Plays a drum kit as a set of separate soundfont voices made from one bank, so that each group of
 * pitches has its own left and right gain. A pitch is mapped to a member index, and the same index
 * selects that member's gains. A mix change only sets targets and steps; the gains themselves move
 * frame by frame while the kit renders, which avoids a jump in level.
 */
#include "player/stream/kit.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "player/library/packed.hpp"

namespace player {

std::size_t kit_member_for_note(std::uint8_t pitch) noexcept {
    switch (pitch) {
        case 35:
        case 36:
            return 0;
        case 37:
        case 38:
        case 39:
        case 40:
            return 1;
        case 42:
        case 44:
        case 46:
            return 2;
        case 41:
        case 43:
        case 45:
        case 47:
        case 48:
        case 50:
            return 3;
        case 51:
        case 53:
        case 59:
            return 4;
        default:
            return 5;
    }
}

std::expected<KitEngine, Error> create_kit(const KitMix& mix, std::uint32_t sample_rate) {
    auto bank = get_sound_bank(kDrumsBank);
    if (!bank) return std::unexpected(bank.error());
    const std::array<ChannelGain, kKitMembers> gains = kit_channel_gains(mix);
    KitEngine kit;
    kit.mix = mix;
    // The ramp lasts 1/200 of a second, 240 frames at 48000. The floor of 1 keeps the step
    // division in set_kit_engine_mix away from zero.
    kit.ramp_frames = std::max<std::uint64_t>(sample_rate / 200, 1);
    kit.members.reserve(kKitMembers);
    for (std::size_t i = 0; i < kKitMembers; ++i) {
        auto voice = synth::create_soundfont_voice(*bank, sample_rate, kKitMemberPolyphony);
        if (!voice) {
            std::string text;
            synth::fmt_synth_error(voice.error(), text);
            return std::unexpected(Error::synth(std::move(text)));
        }
        // Current and target gain start equal with no frames left, so a new kit plays at its mix
        // from the first frame.
        kit.members.push_back(KitSynth{std::move(*voice), gains[i], gains[i], {}, 0});
    }
    return kit;
}

void set_kit_engine_mix(KitEngine& kit, const KitMix& mix) noexcept {
    if (kit.mix == mix) return;
    kit.mix = mix;
    const std::array<ChannelGain, kKitMembers> gains = kit_channel_gains(mix);
    const auto frames = static_cast<float>(kit.ramp_frames);
    for (std::size_t i = 0; i < kit.members.size() && i < kKitMembers; ++i) {
        KitSynth& member = kit.members[i];
        // Written as negated equality so that a NaN gain counts as a change.
        if (!(member.target.left == gains[i].left) || !(member.target.right == gains[i].right)) {
            member.target = gains[i];
            member.frames_left = kit.ramp_frames;
            // The step starts from the current gain, not the old target, so a change in mid-ramp
            // goes on from where the gain stands. Going from 0.2 to 0.8 in 240 frames adds 0.0025
            // per frame.
            member.step.left = (member.target.left - member.current.left) / frames;
            member.step.right = (member.target.right - member.current.right) / frames;
        }
    }
}

void render_kit(KitEngine& kit, std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    std::fill_n(left.begin(), n, 0.0f);
    std::fill_n(right.begin(), n, 0.0f);
    std::array<float, kKitSubBlock> scratch_left;
    std::array<float, kKitSubBlock> scratch_right;
    for (std::size_t start = 0; start < n; start += kKitSubBlock) {
        const std::size_t frames = std::min(kKitSubBlock, n - start);
        scratch_left.fill(0.0f);
        scratch_right.fill(0.0f);
        for (KitSynth& member : kit.members) {
            synth::render_soundfont_voice(member.voice, std::span(scratch_left).first(frames),
                                          std::span(scratch_right).first(frames));
            for (std::size_t i = 0; i < frames; ++i) {
                if (member.frames_left > 0) {
                    member.frames_left -= 1;
                    // The last frame copies the target instead of adding a step, so rounding
                    // errors summed over the ramp do not stay in the gain.
                    if (member.frames_left == 0) {
                        member.current = member.target;
                    } else {
                        member.current.left += member.step.left;
                        member.current.right += member.step.right;
                    }
                }
                left[start + i] += member.current.left * scratch_left[i];
                right[start + i] += member.current.right * scratch_right[i];
            }
        }
    }
}

void silence_kit(KitEngine& kit, bool hard) noexcept {
    for (KitSynth& member : kit.members) {
        synth::soundfont_all_notes_off(member.voice, hard);
        // A hard stop also ends a running ramp at its target; a soft one lets the ramp run on
        // under whatever still sounds.
        if (hard) {
            member.frames_left = 0;
            member.current = member.target;
        }
    }
}

}  // namespace player
