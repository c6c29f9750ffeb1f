// Balance and auto-pan, measured on the output: the balance gains, the pan shapes at their table points
// driven by real LFOs, the 2 ms smoothing half-life at several rates, and the cut where an LFO value
// changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/tonekit/support/fxsignal.h"
#include "tonekit/effects/CPan.h"
#include "tonekit/lfo/CLFO.h"

using fxtest::CPlayer;

namespace {

constexpr float kLevel = 0.5f;  // the constant both channels carry into the pan

// Player -> pan, with the engine's two LFOs; the LFOs are advanced after every block as the engine does.
struct tagRig {
  CPlayer in;
  CLFO lfo[2];
  CPan pan;

  explicit tagRig(int fs, long frames = 1 << 20) {
    for (CLFO& l : lfo) l.setSamplingFreq(fs);
    pan.setSamplingFreq(fs);
    pan.inputDeviceIs(&in);
    pan.setLfo(&lfo[0], &lfo[1]);
    in.setMono(std::vector<float>(frames, kLevel));
  }

  // A square LFO on the pan: +trunc(64 a / 127) for the first half cycle, the negative for the second.
  void aim(int slot, int amount, int speedDial = 0, int dest = CLFO::kDestPan, int on = 1) {
    CLFO& l = lfo[slot];
    l.setType(CLFO::kSquare);
    l.setSpeedDial(speedDial);
    l.incCurTime(l.m_nSamplingFreq);  // let the speed glide settle
    l.reset();
    l.setAmountDial(amount);
    l.setDestination(dest);
    l.setEnable(on);
    pan.changeLFOSetting(slot);
  }

  // Moves an LFO into the second half of its square.
  void toNegativeHalf(int slot) { lfo[slot].incCurTime(lfo[slot].m_nCycle / 2 + 1); }

  fxtest::tagRender run(long frames) {
    fxtest::tagRender out;
    while (long(out.left.size()) < frames) {
      const fxtest::tagRender block =
          fxtest::render(pan, std::min<long>(256, frames - long(out.left.size())));
      const int done = int(block.left.size());
      out.left.insert(out.left.end(), block.left.begin(), block.left.end());
      out.right.insert(out.right.end(), block.right.begin(), block.right.end());
      for (CLFO& l : lfo) l.incCurTime(done);
    }
    return out;
  }
};

}  // namespace

// Balance alone scales the channels by fixed gains: 1 silences the left, -1 the right, 0 is bit-identical.
TEST(Pan_Balance, ScalesOneChannel) {
  const struct {
    float balance, left, right;
  } table[] = {
      {1.0f, 0.0f, 1.0f}, {-1.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 1.0f}, {-0.25f, 1.0f, 0.75f}, {0.0f, 1.0f, 1.0f}};
  const std::vector<float> left = fxtest::noise(1024, 1), right = fxtest::noise(1024, 2);
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << "balance " << row.balance);
    tagRig rig(44100);
    rig.in.setStereo(left, right);
    rig.pan.setBalance(row.balance);
    const fxtest::tagRender out = rig.run(1024);
    for (long t = 0; t < 1024; ++t) {
      ASSERT_EQ(out.left[t], left[t] * row.left) << t;
      ASSERT_EQ(out.right[t], right[t] * row.right) << t;
    }
  }
}

// The auto-pan's gains settle on the pan shapes at d = (LFO 1 + LFO 2) / 64, times the balance gains.
TEST(Pan_AutoPan, GainsSettleOnThePanShapes) {
  const struct {
    int amount1, amount2;  // square amounts on LFO 1 and 2 (-1: slot off); negative half when negate
    bool negate;
    float balance;
    double left, right;
  } table[] = {
      {127, -1, false, 0.0f, 1.5, 0.0},            // d = 1
      {64, -1, false, 0.0f, 1.4375, 0.125},        // d = 0.5
      {32, -1, false, 0.0f, 1.2890625, 0.421875},  // d = 0.25
      {32, -1, true, 0.0f, 0.421875, 1.2890625},   // d = -0.25
      {64, -1, true, 0.0f, 0.125, 1.4375},         // d = -0.5
      {127, -1, true, 0.0f, 0.0, 1.5},             // d = -1
      {-1, 127, false, 0.0f, 1.5, 0.0},            // LFO 2 alone
      {127, 127, false, 0.0f, 2.0, -1.0},          // d = 2: the right channel inverted
      {0, -1, false, 0.0f, 1.0, 1.0},              // amount 0: the centre
      {64, -1, false, 0.5f, 0.71875, 0.125},       // with the balance
      {64, -1, true, -0.5f, 0.125, 0.71875},
  };
  for (int fs : {44100, 48000}) {
    for (const auto& row : table) {
      SCOPED_TRACE(testing::Message() << fs << " Hz: amounts " << row.amount1 << ", " << row.amount2
                                      << (row.negate ? " negative" : "") << ", balance " << row.balance);
      tagRig rig(fs);
      rig.pan.setBalance(row.balance);
      if (row.amount1 >= 0) rig.aim(0, row.amount1);
      if (row.amount2 >= 0) rig.aim(1, row.amount2);
      if (row.negate)
        for (int slot : {0, 1}) rig.toNegativeHalf(slot);
      const fxtest::tagRender out = rig.run(fs);  // one second: hundreds of half-lives
      // The single-precision glide stalls where a step falls below half a unit in the last place: within
      // ulp / coefficient (about 8e-6 at these rates) of the target.
      EXPECT_NEAR(out.left.back() / kLevel, row.left, 2e-5);
      EXPECT_NEAR(out.right.back() / kLevel, row.right, 2e-5);
      EXPECT_LE(fxtest::longestSubnormalRun(out.right), fxtest::kDenormalRunLimit);
      EXPECT_LE(fxtest::longestSubnormalRun(out.left), fxtest::kDenormalRunLimit);
    }
  }
}

// Only an LFO that is on and aimed at the pan moves it.
TEST(Pan_AutoPan, OtherDestinationsAndSwitchedOffLfosLeaveItAlone) {
  const std::vector<float> left = fxtest::noise(4096, 3), right = fxtest::noise(4096, 4);
  tagRig rig(44100);
  rig.in.setStereo(left, right);
  rig.aim(0, 127, 0, CLFO::kDestCutoff);
  rig.aim(1, 127, 0, CLFO::kDestPan, 0);
  const fxtest::tagRender out = rig.run(4096);
  EXPECT_EQ(out.left, left);
  EXPECT_EQ(out.right, right);
}

// A jump of the target is covered halfway in 2 ms at the rate in use.
TEST(Pan_AutoPan, SmoothingHalfLifeIsTwoMilliseconds) {
  for (int fs : {22050, 44100, 48000, 96000, 192000}) {
    SCOPED_TRACE(testing::Message() << fs << " Hz");
    tagRig rig(fs);
    rig.aim(0, 127);  // from the starting gains 1, 1 toward 1.5, 0
    const fxtest::tagRender out = rig.run(fs / 10);
    const double halfLife = 0.002 * fs;
    for (long frames : {long(halfLife), 2 * long(halfLife), 5 * long(halfLife)}) {
      const double left = 1.5 - 0.5 * std::pow(0.5, frames / halfLife);
      const double right = std::pow(0.5, frames / halfLife);
      EXPECT_NEAR(out.left[frames - 1] / kLevel, left, 2e-4) << frames << " frames";
      EXPECT_NEAR(out.right[frames - 1] / kLevel, right, 2e-4) << frames << " frames";
    }
  }
}

// The block is cut where an LFO value changes: the gains turn at the frame of the change.
TEST(Pan_AutoPan, GainsTurnAtTheFrameWhereTheLfoChanges) {
  tagRig rig(44100);
  rig.aim(0, 127, 80);  // a square of about 8.3 Hz
  const long half = rig.lfo[0].m_nCycle / 2;
  const fxtest::tagRender out = rig.run(3 * half);
  long turned = -1;
  for (long t = 1; t < long(out.right.size()); ++t) {
    if (out.right[t] > out.right[t - 1]) {
      turned = t;
      break;
    }
  }
  EXPECT_EQ(turned, half);
  EXPECT_LT(out.right[half - 1] / kLevel, 1e-5);     // settled on d = 1 before the change
  EXPECT_LT(out.left[2 * half - 1] / kLevel, 1e-5);  // settled on d = -1 after it
}
