// Build-time identity and layout constants of the effect: names, IDs,
// channel configurations, editor size and the image resources.
//
// Threading: constants, safe from any thread; InitParams runs where the
// plug-in is made, before anything else can reach it.
#pragma once

#include "FourCC.h"

#include <cstdint>

inline constexpr const char* PLUG_NAME = "Zarquel";
inline constexpr const char* PLUG_NAMES = "Zarquel\nZarq";  // longest first, for the host's narrow views
inline constexpr const char* PLUG_PRODUCT = "";
inline constexpr const char* PLUG_MFR = "Velmora";
inline constexpr const char* PLUG_MFR_NAMES = "Velmora\nVelmora\nZevi";
inline constexpr int PLUG_VER = 0x10000;
inline constexpr uint32_t PLUG_UNIQUE_ID = FourCC("ZQKV");
inline constexpr uint32_t PLUG_MFR_ID = FourCC("VLMR");
inline constexpr const char* PLUG_CHANNEL_IO = "1-1 2-2";
inline constexpr int PLUG_LATENCY = 0;
inline constexpr bool PLUG_IS_INST = false;
inline constexpr bool PLUG_DOES_MIDI = false;
inline constexpr bool PLUG_DOES_STATE_CHUNKS = false;
inline constexpr int PLUG_SC_CHANS = 0;

// Effect-type IDs, one per channel configuration of PLUG_CHANNEL_IO, in order.
inline constexpr uint32_t PLUG_TYPE_IDS[] = {FourCC("CEN1"), FourCC("CEN2")};

// Identifier of the bundle that carries the images.
inline constexpr const char* BUNDLE_ID = "com.velmora.zarquel";

// The effect's parameters by index, which the plug-in, its editor layout
// and the artwork generator all bind to (each derives from this), and the
// table they are made from. The order is the host's control numbering and
// the state chunk's layout: entries are only ever added at the end.
struct ZarquelParams {
  enum EParams { kHighpass = 0, kLowpass, kTone, kDrive, kOutput, kNumParams };

  struct Param {
    const char* name;  // the host's, as automation and --set address it
    double defaultValue, min, max, step;
  };
  // By EParams.
  static constexpr Param kParams[kNumParams] = {
      {"Highpass", 20.0, 20.0, 1000.0, 0.1}, {"Lowpass", 22000.0, 1000.0, 22000.0, 0.1},
      {"Tone", 0.0, -10.0, 10.0, 0.1},       {"Drive", 1.0, 1.0, 7.0, 0.1},
      {"Output", 1.0, 0.0, 2.0, 0.1},
  };

  // Makes plug's parameters from the table (plug: the effect, or a test's
  // stand-in for it); where the plug-in is made.
  template <class Plug>
  static void InitParams(Plug& plug)
  {
    for (int i = 0; i < kNumParams; ++i) {
      const Param& p = kParams[i];
      plug.GetParamAtIdx(i)->InitDouble(p.name, p.defaultValue, p.min, p.max, p.step);
    }
  }
};

inline constexpr int GUI_WIDTH = 640;
inline constexpr int GUI_HEIGHT = 385;

// Image strips: resource IDs (keys of the process-wide image cache) and names.
inline constexpr int BG_ID = 101;
inline constexpr int BIGKNOB_ID = 102;
inline constexpr int LILKNOB_ID = 103;
inline constexpr int VUMETER_ID = 104;

inline constexpr const char* BG_FN = "resources/img/bg.png";
inline constexpr const char* BIGKNOB_FN = "resources/img/bigknob.png";
inline constexpr const char* LILKNOB_FN = "resources/img/lilknob.png";
inline constexpr const char* VUMETER_FN = "resources/img/vumeter.png";

// Frames in each knob and meter strip, stacked vertically.
inline constexpr int KNOB_FRAMES = 31;
inline constexpr int VUMETER_FRAMES = 31;
