// The few engine queries and operations the widgets need that the engine object does not offer yet,
// written against its existing fields.
#pragma once

class CVexanotron;

// 1 when LFO 0 or 1 of the engine runs tempo-synced; 0 for no engine or another LFO number.
int editorLFOTempoSync(CVexanotron* engine, int lfo);
// Leaves MIDI-learn mode: learning off, no target.
void editorEndMidiLearning(CVexanotron* engine);
