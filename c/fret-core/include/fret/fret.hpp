#pragma once
// Umbrella header of fret-core: tunings and fretboard positions, guitar
// string states and hand shapes, the chord-shape search and the phrase
// optimizer that picks one shape per chord.
#include "fret/error.hpp"
#include "fret/material/search.hpp"
#include "fret/octave/hand_shape.hpp"
#include "fret/octave/tuning.hpp"
#include "fret/octave/voicing.hpp"
#include "fret/phrase/alignment.hpp"
#include "fret/phrase/candidate.hpp"
#include "fret/phrase/layout.hpp"
#include "fret/phrase/optimizer.hpp"
#include "fret/phrase/plan.hpp"
#include "fret/phrase/search.hpp"
#include "fret/phrase/tables.hpp"
#include "fret/phrase/transition.hpp"
