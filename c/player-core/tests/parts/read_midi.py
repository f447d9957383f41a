"""Reads a Standard MIDI File with mido and prints what it holds, one fact a
line, for the export tests to compare: the header, then per track its name,
tempo changes, program changes, notes (paired on and off, in absolute ticks,
sorted), controller changes in file order and the end of the track."""
import sys

import mido


def main(path):
    midi = mido.MidiFile(path)
    print(f"format {midi.type} division {midi.ticks_per_beat} tracks {len(midi.tracks)}")
    for index, track in enumerate(midi.tracks):
        print(f"track {index}")
        now = 0
        sounding = {}
        notes = []
        for message in track:
            now += message.time
            kind = message.type
            if kind == "track_name":
                print(f"name {message.name}")
            elif kind == "set_tempo":
                print(f"tempo {now} {message.tempo}")
            elif kind == "program_change":
                print(f"program {now} {message.channel} {message.program}")
            elif kind == "note_on" and message.velocity > 0:
                key = (message.channel, message.note)
                sounding.setdefault(key, []).append((now, message.velocity))
            elif kind == "note_off" or kind == "note_on":
                key = (message.channel, message.note)
                start, velocity = sounding[key].pop(0)
                notes.append((start, now, message.channel, message.note, velocity))
            elif kind == "control_change":
                print(f"control {now} {message.channel} {message.control} {message.value}")
            elif kind == "end_of_track":
                print(f"end {now}")
            else:
                print(f"other {now} {kind}")
        for start, end, channel, note, velocity in sorted(notes):
            print(f"note {start} {end} {channel} {note} {velocity}")
        for key, left in sorted(sounding.items()):
            if left:
                print(f"unpaired {key[0]} {key[1]} {len(left)}")


if __name__ == "__main__":
    main(sys.argv[1])
