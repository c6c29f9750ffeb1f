// Voice allocation on real voices, mixer and keyboard state, wired as the engine wires them: which voice
// plays which key in poly, mono and legato modes, stealing, polyphony changes, unison detune and pan,
// and the status the editor's voice lamps follow.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tonekit/keys/CKeyboardInfo.h"
#include "tonekit/lfo/CLFO.h"
#include "tonekit/voice/CMixDevice.h"
#include "tonekit/voice/CVoice.h"
#include "tonekit/voice/CVoiceCtl.h"

namespace {

constexpr int kVoices = vxlimits::kVoiceCount;

struct tagRig {
  CVoice voices[kVoices];
  CMixDevice mixer;
  CKeyboardInfo kbd;
  CLFO lfo[2];
  CVoiceCtl ctl;
  float buf[2 * vxlimits::kMaxFrames];

  tagRig() {
    mixer.setChannelNum(kVoices);
    for (int i = 0; i < kVoices; ++i) mixer.inputMixDeviceIs(i, &voices[i]);
    ctl.setMixer(&mixer);
    for (int i = 0; i < kVoices; ++i) {
      voices[i].setLfo(&lfo[0], &lfo[1]);
      voices[i].enable(1);
      voices[i].m_vco.setVoiceNo(i);
      voices[i].m_vco.init();
    }
    ctl.setKeyboardInfo(&kbd);
    ctl.setVoiceNum(kVoices);
    for (int i = 0; i < kVoices; ++i) ctl.setVoice(i, &voices[i]);
  }

  // Events: "on K V", "off K" (held while the pedal is down), "pedal 0|1", "run" (an allocation pass),
  // "render N" (N frames through the mixer, so envelopes move on).
  void play(const std::string& script) {
    std::istringstream in(script);
    std::string op;
    while (in >> op) {
      int a = 0, b = 0;
      if (op == "on") {
        in >> a >> b;
        kbd.onKey(a, b);
      } else if (op == "off") {
        in >> a;
        if (kbd.m_bDumper)
          kbd.m_bSustained[a] = 1;
        else
          kbd.offKeyImpl(a);
      } else if (op == "pedal") {
        in >> a;
        kbd.setDumper(a);
      } else if (op == "run") {
        ctl.controlVoiceTrigger();
      } else if (op == "render") {
        in >> a;
        for (int done = 0; done < a; done += vxlimits::kMaxFrames) {
          int silent = 0;
          mixer.processSignalW(std::min(a - done, vxlimits::kMaxFrames), buf, &silent);
        }
      } else {
        ADD_FAILURE() << "unknown event " << op;
      }
    }
  }

  // The note of every held voice, -1 for a voice not held.
  std::vector<int> heldNotes(int count) const {
    std::vector<int> notes;
    for (int i = 0; i < count; ++i) notes.push_back(voices[i].m_bNoteOn ? voices[i].m_nNote : -1);
    return notes;
  }
  std::vector<int> active() const {
    std::vector<int> order;
    const CActiveVoiceList& list = ctl.activeVoices();
    for (int i = list.front(); i != CActiveVoiceList::kNone; i = list.next(i)) order.push_back(i);
    return order;
  }
};

struct PolyCase {
  const char* what;
  int polyNum;
  const char* script;
  std::vector<int> held;    // notes of voices 0..n-1 (-1 not held)
  std::vector<int> active;  // triggered order, oldest first
  std::vector<int> status;  // CVoice::getCurStatus of voices 0..n-1
};

}  // namespace

TEST(VoiceCtl_Poly, AssignsStealsAndReleases) {
  const PolyCase cases[] = {
      {"one pass gives the newest keys voices, the oldest never sound",
       4,
       "on 60 90 on 61 90 on 62 90 on 63 90 on 64 90 on 65 90 run off 65 run",
       {-1, 64, 63, 62, -1, -1},
       {1, 2, 3},
       {2, 1, 1, 1, 0, 0}},
      {"the oldest sounding voice is taken over",
       2,
       "on 60 90 run on 62 90 run on 64 90 run",
       {64, 62, -1},
       {1, 0},
       {1, 1, 0}},
      {"keys go round robin",
       3,
       "on 60 1 run off 60 run on 61 1 run off 61 run on 62 1 run",
       {-1, -1, 62},
       {2},
       {2, 2, 1}},
      {"a key again while releasing gets the next voice",
       4,
       "on 60 1 run off 60 run on 60 1 run",
       {-1, 60, -1},
       {1},
       {2, 1, 3}},
      {"a key again while held gets the next voice, the old one releases",
       4,
       "on 60 1 run on 60 2 run",
       {-1, 60, -1},
       {1},
       {2, 1, 3}},
      {"a releasing voice counts as free",
       2,
       "on 60 1 run on 61 1 run off 60 run on 62 1 run",
       {62, 61},
       {1, 0},
       {1, 1}},
      {"the pedal holds, lifting it releases", 4, "pedal 1 on 60 1 run off 60 run", {60}, {0}, {1}},
      {"", 4, "pedal 1 on 60 1 run off 60 run pedal 0 run", {-1}, {}, {2}},
      {"keys up within one pass never sound", 4, "on 60 1 on 62 1 off 60 run", {62, -1}, {0}, {1, 3}},
  };
  for (const PolyCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.script);
    tagRig rig;
    rig.ctl.setPolyNum(c.polyNum);
    rig.play(c.script);
    const int n = int(c.held.size());
    EXPECT_EQ(rig.heldNotes(n), c.held);
    EXPECT_EQ(rig.active(), c.active);
    std::vector<int> status;
    for (int i = 0; i < int(c.status.size()); ++i) status.push_back(rig.voices[i].getCurStatus());
    EXPECT_EQ(status, c.status);
    // Every entry is handled after a pass.
    for (int i = 0; i < rig.kbd.m_nCount; ++i) EXPECT_LT(rig.kbd.m_nOrder[i], kNewKeyMark);
  }
}

TEST(VoiceCtl_Poly, VoicesGetTheirKeysVelocity) {
  tagRig rig;
  rig.play("on 60 10 on 64 127 run");
  EXPECT_EQ(rig.voices[0].m_nNote, 64);
  EXPECT_EQ(rig.voices[0].m_nVelocity, 127);
  EXPECT_EQ(rig.voices[1].m_nNote, 60);
  EXPECT_EQ(rig.voices[1].m_nVelocity, 10);
}

TEST(VoiceCtl_Poly, NoPassWithoutAKeyboardChange) {
  tagRig rig;
  rig.play("on 60 10 run");
  rig.kbd.m_nOrder[0] = 60 + kNewKeyMark;  // a mark left without a change flag is not looked at
  rig.play("run");
  EXPECT_EQ(rig.active(), (std::vector<int>{0}));
}

TEST(VoiceCtl_Polyphony, LoweringItSilencesTheVoicesAboveAtOnce) {
  tagRig rig;
  rig.ctl.setPolyNum(8);
  rig.play("on 60 100 on 62 100 on 64 100 on 65 100 on 67 100 on 69 100 run render 512");
  ASSERT_EQ(rig.active(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  rig.ctl.setPolyNum(3);
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, 3);
  EXPECT_EQ(rig.ctl.getEnableVoiceNum(), 3);
  EXPECT_EQ(rig.active(), (std::vector<int>{0, 1, 2}));
  for (int i = 3; i < kVoices; ++i) {
    EXPECT_EQ(rig.voices[i].m_bNoteOn, 0) << i;
    EXPECT_EQ(rig.voices[i].getCurStatus(), CVoice::kStatusDisabled) << i;
    // Disabled: silent at once although its release has just begun.
    int silent = 0;
    rig.voices[i].processSignal(64, rig.buf, &silent);
    EXPECT_EQ(silent, 1) << i;
  }
  // Raising it again enables the voices; the keys up there are not given back.
  rig.ctl.setPolyNum(32);
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, 32);
  EXPECT_EQ(rig.active(), (std::vector<int>{0, 1, 2}));
  // The polyphony stays within 1..the voice count.
  rig.ctl.setPolyNum(0);
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, 1);
  rig.ctl.setPolyNum(500);
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, kVoices);
}

TEST(VoiceCtl_Polyphony, FullPolyphonyMixesEveryVoice) {
  tagRig rig;  // as the engine sets it: the voice count, polyphony and enabled count all 32
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, kVoices);
  std::string script;
  for (int k = 0; k < kVoices; ++k) script += "on " + std::to_string(40 + k) + " 100 ";
  rig.play(script + "run");
  EXPECT_EQ(int(rig.active().size()), kVoices);
  for (int i = 0; i < kVoices; ++i) EXPECT_EQ(rig.voices[i].getCurStatus(), CVoice::kStatusHeld);
}

TEST(VoiceCtl_Mono, RetriggersOnEveryKeyChangeWithTheLastVelocity) {
  tagRig rig;
  rig.ctl.setPolyMode(CVoiceCtl::kMono);
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, 1);
  rig.play("on 57 100 run render 300");
  EXPECT_EQ(rig.voices[0].m_nNote, 57);
  EXPECT_NE(rig.voices[0].m_vca.getEnvStatus(), CEnvelopedObject::kAttack);
  rig.play("on 60 40 run");
  EXPECT_EQ(rig.voices[0].m_nNote, 60);
  EXPECT_EQ(rig.voices[0].m_nVelocity, 40);
  EXPECT_EQ(rig.voices[0].m_vca.getEnvStatus(), CEnvelopedObject::kAttack);  // retriggered
  rig.play("render 300 off 60 run");
  // Back on the held key, with the velocity of the key released.
  EXPECT_EQ(rig.voices[0].m_nNote, 57);
  EXPECT_EQ(rig.voices[0].m_nVelocity, 40);
  EXPECT_EQ(rig.voices[0].m_vca.getEnvStatus(), CEnvelopedObject::kAttack);
  EXPECT_EQ(rig.active(), (std::vector<int>{0}));
  rig.play("off 57 run");
  EXPECT_EQ(rig.voices[0].getCurStatus(), CVoice::kStatusReleasing);
  EXPECT_EQ(rig.ctl.m_nMonoVelocity, 0);
  EXPECT_TRUE(rig.active().empty());
}

TEST(VoiceCtl_Mono, LegatoChangesPitchWithoutRetrigger) {
  tagRig rig;
  rig.ctl.setPolyMode(CVoiceCtl::kLegato);
  rig.ctl.setUnisonMode(1);
  rig.ctl.setUnisonVoiceNum(2);
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, 2);
  rig.play("on 57 100 run render 300");
  const int stage = rig.voices[0].m_vca.getEnvStatus();
  ASSERT_NE(stage, CEnvelopedObject::kAttack);
  rig.play("on 60 40 run");
  for (int u = 0; u < 2; ++u) {
    EXPECT_EQ(rig.voices[u].m_nNote, 60) << u;
    EXPECT_EQ(rig.voices[u].m_vca.getEnvStatus(), stage) << u;  // no retrigger
  }
  rig.play("off 60 off 57 run");
  EXPECT_EQ(rig.voices[0].getCurStatus(), CVoice::kStatusReleasing);
  EXPECT_EQ(rig.voices[1].getCurStatus(), CVoice::kStatusReleasing);
  EXPECT_TRUE(rig.active().empty());
  // A new key after all were up starts the voices again.
  rig.play("on 62 90 run");
  EXPECT_EQ(rig.voices[0].m_vca.getEnvStatus(), CEnvelopedObject::kAttack);
  EXPECT_EQ(rig.active(), (std::vector<int>{0, 1}));
}

TEST(VoiceCtl_Mono, UsesTheFirstVoicesEvenBeyondTheEnabledCount) {
  tagRig rig;
  rig.ctl.setPolyNum(1);
  rig.ctl.setPolyMode(CVoiceCtl::kMono);
  rig.ctl.setUnisonMode(1);
  rig.ctl.setUnisonVoiceNum(3);
  EXPECT_EQ(rig.mixer.m_nEnableVoiceNum, 1);
  rig.play("on 60 100 run");
  EXPECT_EQ(rig.heldNotes(4), (std::vector<int>{60, 60, 60, -1}));
  EXPECT_EQ(rig.voices[1].getCurStatus(), CVoice::kStatusDisabled);  // triggered, never rendered
}

TEST(VoiceCtl_Unison, DetuneAndPanSpreadEachGroup) {
  struct Case {
    int count, detune, pitch;  // pitch: parameter value, 24 = no offset
    float pan;
    std::vector<float> cents;  // oscillator detune of voices 0..count-1
    std::vector<float> pans;
  };
  // Spread a = (e^(2d/127) - 1) / (e^2 - 1) x 100: 27.230471 cents at d = 64, 10.255428 at d = 32.
  const Case cases[] = {
      {3, 127, 24, 0.8f, {-50.0f, 0.0f, 50.0f}, {-0.8f, 0.0f, 0.8f}},
      {3, 127, 36, 0.8f, {-50.0f, 1200.0f, 50.0f}, {-0.8f, 0.0f, 0.8f}},
      {2, 64, 24, 1.0f, {-13.615235f, 13.615235f}, {-1.0f, 1.0f}},
      {4,
       32,
       23,
       -0.5f,
       {-5.127714f, -1.709238f - 100.0f, 1.709238f, 5.127714f - 100.0f},
       {0.5f, 0.5f / 3.0f, -0.5f / 3.0f, -0.5f}},
      {3, 0, 24, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {1, 127, 48, 1.0f, {0.0f}, {0.0f}},  // one voice per key: no detune, no pan
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " voices, detune " << c.detune << ", pitch " << c.pitch);
    tagRig rig;
    rig.ctl.setUnisonVoiceNum(c.count);
    rig.ctl.setUnisonDetune(c.detune);
    rig.ctl.setUnisonPitch(c.pitch);
    rig.ctl.setVoicePan(c.pan);
    rig.ctl.setUnisonMode(1);
    for (int k = 0; k < kVoices; ++k) {
      EXPECT_NEAR(rig.voices[k].m_vco.m_fDetune, c.cents[k % c.count], 1e-3) << "voice " << k;
      EXPECT_NEAR(rig.voices[k].m_fPanVal, c.pans[k % c.count], 1e-6) << "voice " << k;
    }
    // Switching unison off centres and tunes every voice again.
    rig.ctl.setUnisonMode(0);
    for (int k = 0; k < kVoices; ++k) {
      EXPECT_EQ(rig.voices[k].m_vco.m_fDetune, 0.0f);
      EXPECT_EQ(rig.voices[k].m_fPanVal, 0.0f);
      EXPECT_EQ(rig.voices[k].m_vcf.m_nUnisonOffset, 0);
    }
  }
}

TEST(VoiceCtl_Unison, FilterOffsetsFollowTheGroupPlace) {
  tagRig rig;
  rig.ctl.setUnisonVoiceNum(4);
  rig.ctl.setUnisonDetune(127);
  rig.ctl.setUnisonMode(1);
  // Offsets (i / 4 - 0.5) x 100 cents: -50, -25, 0, 25 cents, in cutoff steps of 1024 / ln(1066.67).
  const int expected[] = {-4, -2, 0, 2};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(rig.voices[k].m_vcf.m_nUnisonOffset, expected[k % 4]) << k;
}

TEST(VoiceCtl_Unison, StacksVoicesOnEachKey) {
  tagRig rig;
  rig.ctl.setPolyNum(6);
  rig.ctl.setUnisonVoiceNum(3);
  rig.ctl.setUnisonMode(1);
  rig.play("on 60 100 run on 64 100 run");
  EXPECT_EQ(rig.heldNotes(7), (std::vector<int>{60, 60, 60, 64, 64, 64, -1}));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rig.voices[i].m_nUnisonNum, 3);
    EXPECT_EQ(rig.voices[i].m_nUnisonIndex, i % 3);
  }
  // A third key takes over the oldest three.
  rig.play("on 67 100 run");
  EXPECT_EQ(rig.heldNotes(6), (std::vector<int>{67, 67, 67, 64, 64, 64}));
  EXPECT_EQ(rig.active(), (std::vector<int>{3, 4, 5, 0, 1, 2}));
}

TEST(VoiceCtl_Status, ReportsEachChangeOnce) {
  tagRig rig;
  rig.ctl.setPolyNum(2);
  // Voices 2.. go from their first status (0) to disabled (0) and back: no change there.
  EXPECT_EQ(rig.ctl.isVoicesStatusChanged(), 1);  // 0 -> idle (3) for the enabled two
  EXPECT_EQ(rig.ctl.isVoicesStatusChanged(), 0);
  rig.play("on 60 100 run");
  EXPECT_EQ(rig.ctl.isVoicesStatusChanged(), 1);
  EXPECT_EQ(rig.ctl.getVoicesStatus()[0].load(), CVoice::kStatusHeld);
  EXPECT_EQ(rig.ctl.isVoicesStatusChanged(), 0);
  rig.play("render 256");
  EXPECT_EQ(rig.ctl.isVoicesStatusChanged(), 0);
  rig.play("off 60 run");
  EXPECT_EQ(rig.ctl.isVoicesStatusChanged(), 1);
  EXPECT_EQ(rig.ctl.getVoicesStatus()[0].load(), CVoice::kStatusReleasing);
  EXPECT_EQ(rig.ctl.isVoicesStatusChanged(), 0);
}
