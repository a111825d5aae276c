/* The plug-in library's face towards the host: the one exported entry point
 * of the module and the routine table it returns. Plain C, so a host needs
 * nothing of the plug-in's code: it opens the module, looks up
 * ZQ_HOSTLIB_ENTRY_NAME and calls everything else through the table.
 *
 * Formats are this library's own: integers are 32-bit, four-character codes
 * are 32-bit integers with the first character in the most significant byte,
 * host controls are numbered as ZqMasterBypassControl below says, and every
 * routine returns ZqNoErr or one of the negative ZqResult codes.
 *
 * Threading: every routine but RenderAudio enters the plug-in group's
 * critical section, so host threads never run the plug-in's non-real-time
 * code at the same time. RenderAudio is the real-time callback: it takes no
 * library lock and allocates nothing. A token dispatcher the host supplies is
 * called from inside routines (and from the plug-in's editor thread); it must
 * queue the token and deliver it later, never call back into the table. */
#ifndef ZQ_HOSTLIB_API_H
#define ZQ_HOSTLIB_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZQ_HOSTLIB_ENTRY_NAME "ZqHostLibMain"
#define ZQ_HOSTLIB_API_VERSION 1

/* What every routine returns. -7157 is the code the host itself knows for a
 * chunk that cannot be read or written; the others are this library's own. */
typedef enum ZqResult {
  ZqNoErr = 0,
  ZqChunkRangeErr = -7157,
  ZqBadIndexErr = -7100, /* no control, effect type or chunk at that index */
  ZqBadArgErr = -7101,   /* null pointer or impossible size from the host */
  ZqInternalErr = -7102, /* an exception left a routine */
  ZqNotInitializedErr = -7103
} ZqResult;

/* Host controls are counted from 1: control 1 is the master bypass, and
 * parameter i of the plug-in is control i + 2. */
enum { ZqMasterBypassControl = 1, ZqFirstParamControl = 2 };

static inline int32_t ZqControlOfParam(int32_t paramIdx) { return paramIdx + ZqFirstParamControl; }
static inline int32_t ZqParamOfControl(int32_t controlIdx) { return controlIdx - ZqFirstParamControl; }

/* What the host offers the library. Null members mean the host lacks that
 * service: no gestalts (all answer 0), version 0, no token service. */
typedef struct ZqHostServices {
  void* context;
  int32_t (*Gestalt)(void* context, uint32_t selector); /* 'vqta': real-time quantum known */
  int32_t (*GetMaximumRTASQuantum)(void* context);
  int32_t (*GetVersion)(void* context); /* major << 8 | minor */
  /* Token service: receives a 38-byte token (see FicHost.h). */
  int32_t (*DispatchToken)(void* context, const void* token, int32_t length);
} ZqHostServices;

typedef struct ZqInstance ZqInstance;

typedef struct ZqPlugInInfo {
  char manufacturerNames[64]; /* variants, longest first, line-feed separated */
  uint32_t manufacturerID;
  char plugInNames[64];
  int32_t version;
  int32_t numEffectTypes;
  int32_t numGestalts;
  int32_t gestalts[8];
} ZqPlugInInfo;

typedef struct ZqEffectTypeInfo {
  uint32_t typeID;
  uint32_t plugInID;
  int32_t category;
  char typeNames[64];
  int32_t sampleRateSupport;
  int32_t inputStem, outputStem, sideChainStem; /* stem-format codes, -1 none */
  int32_t numInputs, numOutputs;                /* channels of those stems */
  int32_t numGestalts;
  int32_t gestalts[8];
} ZqEffectTypeInfo;

enum { ZqControlLinear = 1, ZqControlDiscrete = 2, ZqControlOnOff = 3, ZqControlList = 4 };

typedef struct ZqControlInfo {
  uint32_t id;
  char names[128];
  int32_t kind;    /* ZqControl... */
  double min, max; /* plain range (0..1 for on/off, 0..n-1 for lists) */
  int32_t defaultValue;
  int32_t value;
  int32_t numSteps;
  int32_t automatable;
} ZqControlInfo;

typedef struct ZqHostLibRoutines {
  int32_t apiVersion;
  int32_t (*GetPlugInInfo)(ZqPlugInInfo* info);
  int32_t (*GetEffectTypeInfo)(int32_t typeIndex, ZqEffectTypeInfo* info); /* from 0 */
  /* Makes and initialises an instance of an effect type at a sample rate (Hz). */
  int32_t (*NewInstance)(int32_t typeIndex, int32_t sampleRate, ZqInstance** instance);
  int32_t (*DeleteInstance)(ZqInstance* instance);
  int32_t (*SetSampleRate)(ZqInstance* instance, int32_t sampleRate);

  int32_t (*GetNumControls)(ZqInstance* instance, int32_t* count);
  int32_t (*GetControlInfo)(ZqInstance* instance, int32_t index, ZqControlInfo* info);
  int32_t (*GetControlValue)(ZqInstance* instance, int32_t index, int32_t* value);
  int32_t (*GetControlDefaultValue)(ZqInstance* instance, int32_t index, int32_t* value);
  /* The host's update of a control (automation, or a token coming back). */
  int32_t (*UpdateControlValue)(ZqInstance* instance, int32_t index, int32_t value);
  int32_t (*TouchControl)(ZqInstance* instance, int32_t index);
  int32_t (*ReleaseControl)(ZqInstance* instance, int32_t index);
  int32_t (*IsControlAutomatable)(ZqInstance* instance, int32_t index, int16_t* automatable);
  /* Plain value <-> control value by the control's own conversion (clamps). */
  int32_t (*ContinuousToControl)(ZqInstance* instance, int32_t index, double plain, int32_t* value);
  int32_t (*ControlToContinuous)(ZqInstance* instance, int32_t index, int32_t value, double* plain);
  int32_t (*ControlValueToText)(ZqInstance* instance, int32_t index, int32_t value, char* text,
                                int32_t textSize);
  int32_t (*GetNumChanges)(ZqInstance* instance, int32_t* count);
  int32_t (*GetDelaySamples)(ZqInstance* instance, int32_t* delay);
  int32_t (*GetTokenTarget)(ZqInstance* instance, uint32_t* target);

  int32_t (*GetNumChunks)(ZqInstance* instance, int32_t* count);
  int32_t (*GetIndexedChunkID)(ZqInstance* instance, int32_t index, uint32_t* chunkID); /* from 1 */
  int32_t (*GetChunkSize)(ZqInstance* instance, uint32_t chunkID, int32_t* size);
  /* Writes the whole chunk (header and body) into buffer, which holds bufferSize bytes. */
  int32_t (*GetChunk)(ZqInstance* instance, uint32_t chunkID, void* buffer, int32_t bufferSize);
  int32_t (*SetChunk)(ZqInstance* instance, uint32_t chunkID, const void* data, int32_t dataSize);
  int32_t (*CompareActiveChunk)(ZqInstance* instance, const void* data, int32_t dataSize, uint8_t* isEqual);

  int32_t (*ConnectSidechain)(ZqInstance* instance, int32_t connected);
  int32_t (*GetViewRect)(ZqInstance* instance, int16_t* top, int16_t* left, int16_t* bottom, int16_t* right);
  int32_t (*SetViewPort)(ZqInstance* instance, void* port);
  int32_t (*DoIdle)(ZqInstance* instance);

  /* Real-time: inputs and outputs hold the instance type's channel counts
   * (plus one side-chain input while connected). Any frame count: the library
   * splits blocks longer than its quantum. */
  int32_t (*RenderAudio)(ZqInstance* instance, const float* const* inputs, float* const* outputs,
                         int32_t nFrames);

  /* Ends the plug-in group; call once, after every instance is deleted. */
  void (*Shutdown)(void);

  /* A view routine, kept last so that hosts built before it keep their
   * offsets. The control the user's automation click in the view chose (a
   * host control number, or 0 for none); each click is answered once. The
   * point (the click, in view coordinates) is passed on as the host gives it. */
  int32_t (*ChooseControl)(ZqInstance* instance, int16_t v, int16_t h, int32_t* controlIndex);

  /* For hosts whose windows are AppKit's, after the routines above for the
   * same reason: opens the editor as an AppKit view added to parentView (an
   * NSView*, at its origin, the size GetViewRect gives), or closes it for
   * null. Main thread only; the view's timer and events run on that
   * thread's run loop. An effect without an editor opens nothing. */
  int32_t (*SetCocoaView)(ZqInstance* instance, void* parentView);
} ZqHostLibRoutines;

/* The module's one exported symbol. Makes the plug-in group on first call
 * and returns the routine table, or null when apiVersion is not supported. */
typedef const ZqHostLibRoutines* (*ZqHostLibEntryProc)(const ZqHostServices* host, int32_t apiVersion);
const ZqHostLibRoutines* ZqHostLibMain(const ZqHostServices* host, int32_t apiVersion);

#ifdef __cplusplus
}
#endif

#endif
