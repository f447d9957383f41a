// Media icons: faders, waves, transport, volume, microphones, instruments,
// sockets and cameras.
#include "glyph.hpp"

namespace vidid {

using namespace glyph;

namespace {

// The outline ends at x 11, leaving the right side free for the waves or the cross that the cases
// add.
void speaker(const IconBox& b) {
    loop(b, {{3.5f, 8}, {6.8f, 8}, {11, 4.5f}, {11, 15.5f}, {6.8f, 12}, {3.5f, 12}});
}

void microphone(const IconBox& b) {
    frame(b, 7.2f, 2.8f, 12.8f, 12, 2.6f);
    // The cradle is the lower half of a circle. Its lowest point is 9.4 + 5 = 14.4, which is where
    // the stem starts.
    arc(b, 10, 10, 9.4f, 5, 0, 180);
    bar(b, 10, 14.4f, 10, 17);
    bar(b, 7, 17, 13, 17);
}

// The second pair of strokes is the first turned by 180 degrees about (10, 10): (4, 10.5) becomes
// (16, 9.5). The middle stays empty, and RepeatOnce puts its figure there.
void loop_arrows(const IconBox& b) {
    line(b, {{4, 10.5f}, {4, 6.5f}, {16, 6.5f}}, 2.0f);
    line(b, {{13, 3.5f}, {16, 6.5f}, {13, 9.5f}});
    line(b, {{16, 9.5f}, {16, 13.5f}, {4, 13.5f}}, 2.0f);
    line(b, {{7, 10.5f}, {4, 13.5f}, {7, 16.5f}});
}

}  // namespace

// Returns true after drawing one of this group's kinds; any other value leaves the box untouched
// and gives false.
bool paint_icons_media(const IconBox& b, std::uint8_t kind) {
    using enum IconKind;
    switch (static_cast<IconKind>(kind)) {
        case Mixer:
            bar(b, 5, 3.5f, 5, 16.5f);
            bar(b, 10, 3.5f, 10, 16.5f);
            bar(b, 15, 3.5f, 15, 16.5f);
            // Each knob is 3.6 wide and centred on its track, here 3.2 to 6.8 around x 5. The
            // three heights differ so that they read as separate settings.
            block(b, 3.2f, 10.8f, 6.8f, 13.4f, 0.6f);
            block(b, 8.2f, 5.4f, 11.8f, 8, 0.6f);
            block(b, 13.2f, 8.8f, 16.8f, 11.4f, 0.6f);
            break;
        case Sliders:
            // The track is broken around the knob, because a ring is hollow and a line through it
            // would show. The pieces end 2 either side of its centre at 12.5, at 10.5 and 14.5, so
            // moving a knob means moving both.
            bar(b, 3.5f, 6, 10.5f, 6);
            bar(b, 14.5f, 6, 16.5f, 6);
            ring(b, 12.5f, 6, 2);
            bar(b, 3.5f, 14, 5.5f, 14);
            bar(b, 9.5f, 14, 16.5f, 14);
            ring(b, 7.5f, 14, 2);
            break;
        case Waveform:
            bar(b, 4, 9, 4, 11);
            bar(b, 7, 7, 7, 13);
            bar(b, 10, 4, 10, 16);
            bar(b, 13, 6, 13, 14);
            bar(b, 16, 8.5f, 16, 11.5f);
            break;
        case LevelBars:
            bar(b, 4.5f, 16, 4.5f, 13, 1.8f);
            bar(b, 8.2f, 16, 8.2f, 10, 1.8f);
            bar(b, 11.8f, 16, 11.8f, 7, 1.8f);
            bar(b, 15.5f, 16, 15.5f, 4, 1.8f);
            break;
        case Play:
            fill(b, {{6, 3.9f}, {16.2f, 10}, {6, 16.1f}}, 1.15f);
            break;
        case Pause:
            block(b, 5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
            block(b, 11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
            break;
        case Stop:
            block(b, 5, 5, 15, 15, 2.2f);
            break;
        case Record:
            dot(b, 10, 10, 4.6f);
            ring(b, 10, 10, 7.2f);
            break;
        case SkipBack:
            bar(b, 4.6f, 4.6f, 4.6f, 15.4f, 1.6f);
            loop(b, {{15.4f, 4.8f}, {7.6f, 10}, {15.4f, 15.2f}}, 0.85f);
            break;
        case SkipForward:
            bar(b, 15.4f, 4.6f, 15.4f, 15.4f, 1.6f);
            // SkipBack mirrored with x replaced by 20 - x. Rewind and FastForward are paired in
            // the same way.
            loop(b, {{4.6f, 4.8f}, {12.4f, 10}, {4.6f, 15.2f}}, 0.85f);
            break;
        case Rewind:
            fill(b, {{9.6f, 5}, {3, 10}, {9.6f, 15}}, 0.8f);
            fill(b, {{17, 5}, {10.4f, 10}, {17, 15}}, 0.8f);
            break;
        case FastForward:
            fill(b, {{3, 5}, {9.6f, 10}, {3, 15}}, 0.8f);
            fill(b, {{10.4f, 5}, {17, 10}, {10.4f, 15}}, 0.8f);
            break;
        case Repeat:
            loop_arrows(b);
            break;
        case RepeatOnce:
            loop_arrows(b);
            line(b, {{9, 9.2f}, {10.3f, 8.5f}, {10.3f, 11.6f}});
            break;
        case Shuffle:
            // The inner control points share the y of the nearer end, so the curve leaves and
            // arrives level and lines up with its arrow head.
            curve(b, {3, 6}, {9, 6}, {11, 14}, {16.5f, 14});
            curve(b, {3, 14}, {9, 14}, {11, 6}, {16.5f, 6});
            line(b, {{14, 3.5f}, {16.5f, 6}, {14, 8.5f}});
            line(b, {{14, 11.5f}, {16.5f, 14}, {14, 16.5f}});
            break;
        case MusicNote:
            dot(b, 6, 14.6f, 2.1f);
            dot(b, 13.5f, 13, 2.1f);
            bar(b, 7.4f, 14.6f, 7.4f, 5, 1.6f);
            bar(b, 14.9f, 13, 14.9f, 3.4f, 1.6f);
            // The beam rises by 1.6, the same as the difference between the note heads, so both
            // stems are 9.6 long.
            bar(b, 7.4f, 5, 14.9f, 3.4f, 1.95f);
            break;
        case Volume:
            speaker(b);
            // Calls the primitive directly, so these angles are in radians: 0.8 is about 46
            // degrees either side of straight right. The arc helper would take them as degrees and
            // draw almost nothing.
            icon_arc(b, 8, 11.5f, 10, 3, -0.8f, 0.8f);
            icon_arc(b, 10, 11.5f, 10, 5.3f, -0.8f, 0.8f);
            break;
        case VolumeLow:
            speaker(b);
            icon_arc(b, 8, 11.5f, 10, 3, -0.8f, 0.8f);
            break;
        case Mute:
            speaker(b);
            bar(b, 13.2f, 7.8f, 17.2f, 12.2f);
            bar(b, 17.2f, 7.8f, 13.2f, 12.2f);
            break;
        case Microphone:
            microphone(b);
            break;
        case MicrophoneOff:
            microphone(b);
            bar(b, 3.5f, 3.5f, 16.5f, 16.5f);
            break;
        case Headphones:
            // The band's ends, 10 ± 6.8 at y 11, are the outer top corners of the two ear cups.
            arc(b, 16, 10, 11, 6.8f, 180, 360);
            frame(b, 3.2f, 11, 6.6f, 16.6f, 1.4f);
            frame(b, 13.4f, 11, 16.8f, 16.6f, 1.4f);
            break;
        case Speaker:
            // This is a loudspeaker cabinet and does not use the speaker helper, which draws the
            // horn for the volume icons.
            frame(b, 4.5f, 2.8f, 15.5f, 17.2f, 2.0f);
            ring(b, 10, 12.2f, 3);
            dot(b, 10, 6.4f, 1.1f);
            break;
        case PianoKeys:
            frame(b, 3, 4, 17, 16, 1.6f);
            // The lines between the white keys start at y 11, where the black keys end, so they
            // never run through them.
            bar(b, 7.67f, 11, 7.67f, 16);
            bar(b, 12.33f, 11, 12.33f, 16);
            block(b, 6.3f, 4, 9, 11, 0.5f);
            block(b, 11, 4, 13.7f, 11, 0.5f);
            break;
        case Metronome:
            loop(b, {{7.2f, 3}, {12.8f, 3}, {16, 17}, {4, 17}}, 0.9f);
            bar(b, 5.6f, 13.5f, 14.4f, 13.5f);
            bar(b, 10, 13.5f, 13.6f, 6);
            // The weight lies on the arm, two thirds of the way up: 10 + 3.6 × 2/3 is 12.4 and
            // 13.5 - 7.5 × 2/3 is 8.5.
            dot(b, 12.4f, 8.5f, 1.0f);
            break;
        case AddClip:
            frame(b, 3, 6, 13.5f, 16.5f, 1.8f);
            curve(b, {6, 13.5f}, {6, 10.2f}, {7.8f, 9}, {10.4f, 9});
            line(b, {{8.8f, 7.4f}, {10.4f, 9}, {8.8f, 10.6f}});
            bar(b, 15.2f, 2.6f, 15.2f, 7.4f);
            bar(b, 12.8f, 5, 17.6f, 5);
            break;
        case TuningFork: {
            Shape s;
            // Falling from 180 to 0 takes the arc through 90, which is the bottom, so the prongs
            // join in a U. Its lowest point, (10, 12.5), is where the handle begins; 180 to 360
            // would arch over the top instead.
            s.to(7, 3.2f).to(7, 9.5f).arc(10, 9.5f, 3, 180, 0, 10).to(13, 3.2f);
            s.line(b);
            bar(b, 10, 12.5f, 10, 17);
            break;
        }
        case MidiSocket:
            ring(b, 10, 10, 7.2f);
            // Five pins on a circle of radius 3.8, spaced 45 degrees apart over the upper half.
            // The diagonal ones are offset by 3.8 × 0.7071 = 2.69, which gives 7.31 and 12.69.
            dot(b, 6.2f, 10, 0.95f);
            dot(b, 7.31f, 7.31f, 0.95f);
            dot(b, 10, 6.2f, 0.95f);
            dot(b, 12.69f, 7.31f, 0.95f);
            dot(b, 13.8f, 10, 0.95f);
            block(b, 8.6f, 13.6f, 11.4f, 15, 0.5f);
            break;
        case CablePlug:
            // A jack plug: pin and ridged grip, with its cable curling away.
            bar(b, 10, 2.8f, 10, 6.4f, 1.6f);
            frame(b, 6.8f, 6.4f, 13.2f, 12.8f, 1.6f);
            bar(b, 9, 9.6f, 11, 9.6f);
            // Leaves the grip straight down, because the first control point lies directly below
            // the start.
            curve(b, {10, 12.8f}, {10, 16.6f}, {15, 14}, {15.6f, 17.2f});
            break;
        case VideoCamera:
            frame(b, 2.8f, 5.5f, 12.8f, 14.5f, 1.8f);
            // The lens hood's left side lies on the body's right edge at x 12.8, so the two
            // outlines share that line.
            loop(b, {{12.8f, 8.8f}, {17.2f, 6.2f}, {17.2f, 13.8f}, {12.8f, 11.2f}});
            break;
        case Camera:
            loop(b,
                 {{2.8f, 6.5f},
                  {6.5f, 6.5f},
                  {8, 4.2f},
                  {12, 4.2f},
                  {13.5f, 6.5f},
                  {17.2f, 6.5f},
                  {17.2f, 16},
                  {2.8f, 16}},
                 0.9f);
            ring(b, 10, 11, 3);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace vidid
