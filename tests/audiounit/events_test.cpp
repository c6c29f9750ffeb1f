// Parameter-change events between an editor and a host: a listener hears the gesture and value events
// it asked for on the parameter it named (the value read from the unit), and nothing else; the sender
// does not hear itself; removed interests and disposed listeners hear nothing more.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/audiounit/support/au_host.h"

namespace {

struct tagHeard {
  uint32_t type;
  AudioUnitParameterID id;
  void* object;
  float value;
};

void record(void* user, void* object, const AudioUnitEvent* event, AudioUnitParameterValue value) {
  static_cast<std::vector<tagHeard>*>(user)->push_back(
      {event->mEventType, event->mArgument.mParameter.mParameterID, object, value});
}

AudioUnitEvent eventOf(uint32_t type, AudioUnit unit, AudioUnitParameterID id) {
  AudioUnitEvent e{};
  e.mEventType = type;
  e.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
  return e;
}

TEST(ParameterEvents, ListenersHearWhatTheyAskedForFromOthers) {
  autest::CTestUnit t;
  // A kit parameter, so the value the listener is given can be checked.
  ASSERT_EQ(AudioUnitSetParameter(t.m_unit, 120, kAudioUnitScope_Global, 0, 0.375f, 0), noErr);
  std::vector<tagHeard> host, editor;
  AUEventListenerRef hostListener = nullptr, editorListener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(&record, &host, &hostListener), noErr);
  ASSERT_EQ(AUEventListenerCreate(&record, &editor, &editorListener), noErr);
  int hostObject = 0, editorObject = 0;
  for (uint32_t type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                        kAudioUnitEvent_EndParameterChangeGesture}) {
    AudioUnitEvent e = eventOf(type, t.m_unit, 120);
    ASSERT_EQ(AUEventListenerAddEventType(hostListener, &hostObject, &e), noErr);
    ASSERT_EQ(AUEventListenerAddEventType(editorListener, &editorObject, &e), noErr);
  }
  AudioUnitEvent other = eventOf(kAudioUnitEvent_ParameterValueChange, t.m_unit, 5);
  ASSERT_EQ(AUEventListenerAddEventType(editorListener, &editorObject, &other), noErr);

  // The editor reports a gesture on 120 and a value change on 5 (which only it listens to).
  for (uint32_t type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                        kAudioUnitEvent_EndParameterChangeGesture}) {
    AudioUnitEvent e = eventOf(type, t.m_unit, 120);
    ASSERT_EQ(AUEventListenerNotify(editorListener, nullptr, &e), noErr);
  }
  ASSERT_EQ(AUEventListenerNotify(editorListener, nullptr, &other), noErr);
  ASSERT_EQ(host.size(), 3u);
  EXPECT_EQ(host[0].type, uint32_t(kAudioUnitEvent_BeginParameterChangeGesture));
  EXPECT_EQ(host[1].type, uint32_t(kAudioUnitEvent_ParameterValueChange));
  EXPECT_EQ(host[1].value, 0.375f);
  EXPECT_EQ(host[0].value, 0.0f);
  EXPECT_EQ(host[2].type, uint32_t(kAudioUnitEvent_EndParameterChangeGesture));
  for (const tagHeard& h : host) {
    EXPECT_EQ(h.id, 120u);
    EXPECT_EQ(h.object, &hostObject);
  }
  EXPECT_TRUE(editor.empty()) << "the sender does not hear itself";

  // An anonymous notification (as the editor sends) reaches both.
  host.clear();
  AudioUnitEvent value = eventOf(kAudioUnitEvent_ParameterValueChange, t.m_unit, 120);
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &value), noErr);
  EXPECT_EQ(host.size(), 1u);
  EXPECT_EQ(editor.size(), 1u);

  // Another unit's parameter 120 is another parameter.
  host.clear();
  autest::CTestUnit second;
  AudioUnitEvent elsewhere = eventOf(kAudioUnitEvent_ParameterValueChange, second.m_unit, 120);
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &elsewhere), noErr);
  EXPECT_TRUE(host.empty());

  ASSERT_EQ(AUEventListenerRemoveEventType(hostListener, &hostObject, &value), noErr);
  ASSERT_EQ(AUListenerDispose(editorListener), noErr);
  editor.clear();
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &value), noErr);
  EXPECT_TRUE(host.empty());
  EXPECT_TRUE(editor.empty());
  AudioUnitEvent begin = eventOf(kAudioUnitEvent_BeginParameterChangeGesture, t.m_unit, 120);
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
  EXPECT_EQ(host.size(), 1u) << "the host's other interests stay";
  EXPECT_EQ(AUListenerDispose(editorListener), kAudio_ParamError) << "disposed once";
  ASSERT_EQ(AUListenerDispose(hostListener), noErr);
  AudioUnitEvent unknown = eventOf(9, t.m_unit, 120);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &unknown), kAudio_ParamError);
}

// A host disposes of the unit from inside a call that the unit or a notification about it makes: the
// unit stays whole until that call returns, then goes (a leak check sees it not go).
TEST(ParameterEvents, AUnitDisposedFromItsOwnCallbackStaysWholeUntilTheCallbackReturns) {
  const struct {
    const char* how;
    bool property;  // from a property listener inside a property set, else from a parameter listener
  } cases[] = {{"parameter listener inside a notification", false}, {"property listener inside a set", true}};
  for (auto c : cases) {
    SCOPED_TRACE(c.how);
    autest::CTestUnit t(0);  // not initialised, so that the stream format may change
    ASSERT_EQ(AudioUnitSetParameter(t.m_unit, 120, kAudioUnitScope_Global, 0, 0.375f, 0), noErr);
    AudioUnit unit = t.m_unit;
    OSStatus first = -1, second = -1, read = -1;
    float value = 0;
    std::function<void()> dispose = [&] {
      if (!t.m_unit) return;
      t.m_unit = nullptr;
      first = AudioComponentInstanceDispose(unit);
      second = AudioComponentInstanceDispose(unit);
      // What the rest of the callback (or another listener of the same notification) asks of the unit.
      read = AudioUnitGetParameter(unit, 120, kAudioUnitScope_Global, 0, &value);
    };
    AUEventListenerRef listener = nullptr;
    if (c.property) {
      ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_StreamFormat,
                                             autest::runOnPropertyChange, &dispose),
                noErr);
      // The component announces the new format and then hands the rate to its engine.
      ASSERT_EQ(t.setRate(44100.0), noErr);
    } else {
      ASSERT_EQ(AUEventListenerCreate(autest::runOnParameterEvent, &dispose, &listener), noErr);
      AudioUnitEvent e = eventOf(kAudioUnitEvent_BeginParameterChangeGesture, unit, 120);
      ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &e), noErr);
      ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &e), noErr);
    }
    EXPECT_EQ(first, noErr);
    EXPECT_EQ(second, kAudio_ParamError) << "disposed once";
    EXPECT_EQ(read, noErr);
    EXPECT_EQ(value, 0.375f);
    if (listener) AUListenerDispose(listener);
  }
}

}  // namespace
