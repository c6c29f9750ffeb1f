// CSynthWin: the read-outs and the MIDI-learn end controls (see CSynthWin.h).
#include "editor/CSynthWin.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "editor/notevalues.h"
#include "tonekit/vexano.h"

// Holds the setting for popup opacity and the two static lookups the panel uses without needing an
// instance. One turns a raw control value into the text a user reads, choosing a formula or a
// string table by control id; the other tells which clicks end MIDI learn. Table indexes are
// checked before use, so an out-of-range value yields an empty text and 0. The engine is consulted
// solely for the two LFO speeds.
int g_bTransparencyWin = 1;

namespace {

// b^x as exp(ln b * x), with the library power where that is not a number.
double power(double b, double x) {
  // Zero to the power zero takes the fallback: log(0) * 0 is not a number here, while std::pow
  // gives 1.
  double r = std::exp(std::log(b) * x);
  return std::isnan(r) ? std::pow(b, x) : r;
}

const char* sign(bool plus) {
  return plus ? "+" : "";
}

// A table entry, or null when the index is outside the table (a value out of the control's range).
const char* entry(const char* const* table, int count, int index) {
  return index >= 0 && index < count ? table[index] : nullptr;
}

int writeText(char* text, const char* s) {
  if (!s) {
    text[0] = 0;
    return 0;
  }
  snprintf(text, 64, "%s", s);
  return 1;
}

}  // namespace

int CSynthWin::convertVal(char* text, int id, int v, CVexanotron* engine) {
  constexpr size_t n = 64;
  text[0] = 0;
  switch (id) {
    case 1002:
      // 7746 is one less than 61 * 127, so the plus appears exactly when the quotient passes 60:
      // 64 reads 00, 65 reads +01.
      snprintf(text, n, "%s%.2d", sign(v * 120 > 7746), v * 120 / 127 - 60);
      return 1;
    case 1003:
    case 1072: {
      // Values 62 to 66 form a dead zone reading 00, and counting starts at its edges: 61 gives
      // -01, 67 gives +01.
      int c = v < 62 ? v - 62 : (v <= 66 ? 0 : v - 66);
      snprintf(text, n, "%s%.2d cent", sign(v > 66), c);
      return 1;
    }
    case 1005: {
      int a = (int)((1 - v / 127.0) * 100 + 0.5);
      snprintf(text, n, "%d : %d", a, 100 - a);
      return 1;
    }
    case 1011:
      snprintf(text, n, "%s%.2d", sign(v > 64), v - 64);
      return 1;
    case 1021:
      snprintf(text, n, "%d", v - 63);
      return 1;
    case 1084:
      snprintf(text, n, "%d", v - 64);
      return 1;
    case 1085:
      snprintf(text, n, "%s%.2d", sign(v > 24), v - 24);
      return 1;
    case 1033:
      return writeText(text, entry(g_arpString, kArpStringCount, v));
    case 1035:
      return writeText(text, entry(g_delayString, kDelayStringCount, v));
    case 1043:
    case 1048: {
      if (!engine) return 0;
      int synced;
      {
        // Read while the panel paints or drags; the audio thread switches it in a program change.
        std::lock_guard<CEngineLock> hold(engine->m_lock);
        synced = engine->isLFOTempoSync(id == 1043 ? 0 : 1);
      }
      // Without tempo sync the caller shows the plain number. With it, 0..127 maps to entries
      // 0..29, as 127 * 15 >> 6 is 29.
      if (!synced) return 0;
      return writeText(text, entry(g_nLFOTimeString, kLFOTimeStringCount, v < 0 ? -1 : (v * 15) >> 6));
    }
    case 1037: {
      float ratio;
      if (v <= 64) {
        float w = v == 0 ? 0.0f : (v - 1) / 63.0f;
        ratio = w / (1 + w);
      } else {
        // Both halves meet at 50% for 64, and 127 gives 100%.
        ratio = 1 / (1 + (127 - v) / 63.0f);
      }
      snprintf(text, n, "%.0f%%", (double)(ratio * 100));
      return 1;
    }
    case 1050:
    case 1051:
      // Adding 1 below the centre makes 63 and 64 both read 0%, and 0 reach -100%.
      snprintf(text, n, "%.0f%%", (double)((v - 64 + (v < 64 ? 1 : 0)) / 63.0f * 100));
      return 1;
    case 1052: {
      double p = v / 127.0;
      // The curves join at 15 msec: 30 * 0.5 equals 0.05 * 300.
      double t = p >= 0.5 ? 30 * p : 0.05 * power(300, power(2 * p, 0.6));
      snprintf(text, n, "%.2f msec", (double)((float)(t / 1000) * 1000));
      return 1;
    }
    case 1054: {
      float hz = 0.01f;
      if (v != 0) {
        float p = v / 127.0f;
        hz = (float)(0.02 * power(20000, p));
      }
      snprintf(text, n, "%.2f Hz", (double)hz);
      return 1;
    }
    case 1055:
      snprintf(text, n, "%.0f %%", (double)((v - 64) * 0.015625f * 0.99f * 100));
      return 1;
    case 1061: {
      float f = (float)(50 * power(320, v / 127.0));
      if (f < 1000)
        snprintf(text, n, "%.1f Hz", (double)f);
      else
        snprintf(text, n, "%.1f KHz", (double)(f / 1000));
      return 1;
    }
    case 1062:
      snprintf(text, n, "%.1f db", (double)((v - 64) / 127.0f * 50));
      return 1;
    case 1083: {
      if (v == 64) {
        snprintf(text, n, "%.1f : 0.0 msec", 0.0);
        return 1;
      }
      // Value 0 gives 64/63, hence the clamp to 1, which is 100 msec.
      float x = std::fabs((v - 64) / 63.0f);
      if (x > 1) x = 1;
      float t = (float)(0.0001 * power(1000, x));
      snprintf(text, n, v > 64 ? "%.1f : 0.0 msec" : "0.0 : %.1f msec", (double)(t * 1000));
      return 1;
    }
    case 1090: {
      // Separate divisors let 0 reach L 100% and 127 reach R 100%.
      float d = v <= 64 ? (v - 64) / 64.0f : (v - 64) / 63.0f;
      if (d == 0)
        snprintf(text, n, "center");
      else if (d > 0)
        snprintf(text, n, "R %.0f%%", (double)(d * 100));
      else
        snprintf(text, n, "L %.0f%%", (double)(-d * 100));
      return 1;
    }
    default:
      return 0;
  }
}

bool CSynthWin::isMidiLearnEndParts(int id) {
  static const int kEndParts[] = {3, 5, 15, 93, 94, 1094, 1252, 1254};
  for (int e : kEndParts)
    if (e == id) return true;
  return false;
}
