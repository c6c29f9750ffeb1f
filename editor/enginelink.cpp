// Engine queries of the widgets (see enginelink.h).
#include "editor/enginelink.h"

#include "tonekit/vexano.h"

// Reads one LFO's tempo-sync flag and resets the MIDI-learn state directly in the engine's fields;
// both functions tolerate a null engine.
int editorLFOTempoSync(CVexanotron* engine, int lfo) {
  if (!engine || lfo < 0 || lfo > 1) return 0;
  return engine->m_lfo[lfo].m_bTempoSync != 0;
}

void editorEndMidiLearning(CVexanotron* engine) {
  if (!engine) return;
  engine->m_bMidiLearning.store(0);
  engine->m_nMidiLearnParamID.store(-1);
}
