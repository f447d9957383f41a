/*
 * Builds a bank in memory whose content depends only on the arguments. Entry i adds sample i, then
 * instrument i that refers to that sample, then preset i that refers to that instrument, so the
 * three lists stay in step and the loop index serves as each reference.
 */
#include "bankpack/fixtures.hpp"

#include <string>

namespace bankpack {

SoundFont make_test_font(std::span<const PresetSpec> presets, std::size_t frames) {
    SoundFont font;
    font.info = make_info("Test bank");
    for (std::size_t i = 0; i < presets.size(); ++i) {
        Sample sample;
        sample.name = "tone " + std::to_string(i);
        sample.data.resize(frames);
        // A triangle wave with a linear decay: integer arithmetic, so the data
        // is the same everywhere.
        const std::int64_t period = 40 + 8 * static_cast<std::int64_t>(i);
        for (std::size_t f = 0; f < frames; ++f) {
            const std::int64_t phase = static_cast<std::int64_t>(f) % period;
            const std::int64_t tri = phase < period / 2 ? phase : period - phase;  // 0..period/2
            const std::int64_t centered = (tri * 4 - period) * 20000 / period;     // -20000..20000
            const std::int64_t left = static_cast<std::int64_t>(frames - f);
            // The factor left / frames is 1 at frame 0 and still above 0 at the last frame; with
            // 4000 frames, frame 2000 has half the level.
            sample.data[f] =
                static_cast<std::int16_t>(centered * left / static_cast<std::int64_t>(frames));
        }
        sample.loop_start = 8;
        sample.loop_end = static_cast<std::uint32_t>(frames > 16 ? frames - 8 : frames);
        font.samples.push_back(std::move(sample));

        Instrument instrument;
        instrument.name = "instrument " + std::to_string(i);
        // The amount's low byte is the lowest key and its high byte the highest. SoundFont wants
        // the key range first in a zone and the sample reference last.
        instrument.zones.push_back(Zone{{{43, 0x7F00},  // key range 0..127
                                         {kGenSampleId, static_cast<std::uint16_t>(i)}},
                                        {}});
        font.instruments.push_back(std::move(instrument));

        Preset preset;
        preset.name =
            "preset " + std::to_string(presets[i].bank) + ":" + std::to_string(presets[i].program);
        preset.bank = presets[i].bank;
        preset.program = presets[i].program;
        preset.zones.push_back(Zone{{{kGenInstrument, static_cast<std::uint16_t>(i)}}, {}});
        font.presets.push_back(std::move(preset));
    }
    return font;
}

}  // namespace bankpack
