#pragma once
// The read-only record the workspace builds on every pass for the status
// footer, the stage and every panel, and the instrument-panel face that the
// panels hand to the kit's painters.
#include <cstdint>
#include <memory>
#include <string>

#include "player/parts/score.hpp"
#include "player/session/document.hpp"
#include "player_kit/app.hpp"
#include "player_kit/text.hpp"
#include "vidid/text/kit_texts.hpp"
#include "vidid_studio/components/instrument.hpp"

namespace player_kit {

struct PanelContext {
    bool host_tempo_present = false;                        // the host reports a tempo above 0
    float host_tempo = 0.0f;                                // BPM
    player::PlayerProfile profile = player::kDrumsProfile;  // its role is the part kind
    AppDescriptor descriptor{};
    std::string status_key;  // a key of the player's text catalog
    // Borrows the catalog's constant tables: a copy is as good as a reference.
    vidid::TextCatalog catalog = player_text_catalog(vidid::Language::English);
    // The session's prepared score; empty while nothing is prepared.
    std::shared_ptr<const player::Score> score;
    double play_position = 0.0;  // quarter notes
    float meter_level = 0.0f;    // linear peak
    bool playing = false;
    bool busy = false;              // a take is being prepared or a file job runs
    std::uint8_t hosting_kind = 0;  // 0 standalone, 1 inside a plug-in host
    bool follow_host = false;
    bool audio_failed = false;
    bool dark_visuals = true;
};

// The face of the instrument panels for the context's part: the "barlow"
// label family, the part's plate colour, cream scale lines, amber trim, the
// application's accent drawn opaque, knob kind 3 and material detail 4 (wood
// grain, also the material of plates painted in the part's panel style).
vidid_studio::ControlFace instrument_panel_style(const PanelContext& context);

}  // namespace player_kit
