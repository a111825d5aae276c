/*
 * Implements the plug-in base. Construction parses the channel-I/O string into channel objects,
 * and each object's entry in mInData or mOutData points at its own double scratch buffer. For each
 * block, AttachInputBuffers records the host input pointers and converts the first slice, and
 * AttachOutputBuffers records the host outputs. RunHostBlock then loops over slices of at most
 * mBlockSize frames: it converts the inputs, runs the effect or the bypass, and writes floats
 * back. SetBlockSize resizes the scratch buffers and repoints every slot, so it must run before
 * audio starts. Parameter state is a run of native-order doubles, one per parameter, written and
 * read under the plug-in lock.
 */
#include "IFxBase.h"

#include "ChannelIOString.h"
#include "FxAssert.h"
#include "FxLog.h"
#include "IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- delay line

LatencyDelayLine::LatencyDelayLine(unsigned int nInputs, unsigned int nOutputs, unsigned int delay)
  : mNInputs(nInputs), mNOutputs(nOutputs)
{
  SetDelay(delay);
}

void LatencyDelayLine::SetDelay(unsigned int delay)
{
  mDelay = delay;
  // Holds one ring of mDelay samples per input, laid end to end; a zero delay leaves it empty, and
  // the bypass checks for that before using it.
  mRing.Resize(static_cast<int>(mNInputs * mDelay));
  // Changing the delay discards the history: the rings restart silent at index 0, so the bypass
  // first outputs delay-length zeros.
  mRing.Fill(0.0);
  mWriteIdx = 0;
}

// ---------------------------------------------------------------- life cycle

IFxBase::IFxBase(int nParams, const char* channelIOStr, int nPresets, const char* effectName,
                 const char* productName, const char* manufacturerName, int vendorVersion, int uniqueID,
                 int manufacturerID, int latency, bool doesMidi, bool doesChunks, bool isInstrument, EAPI api)
  : mUniqueID(uniqueID),
    mManufacturerID(manufacturerID),
    mVendorVersion(vendorVersion),
    mAPI(api),
    mDoesChunks(doesChunks),
    mIsInstrument(isInstrument),
    mDoesMidi(doesMidi),
    mLatency(latency)
{
  // The arguments are evaluated even though Trace does nothing, so CurrentTime runs on every
  // construction.
  Trace("IFxBase", 88, "%s:%s", effectName ? effectName : "", CurrentTime());

  // Parameters and presets start default-constructed, one object each, owned by their lists.
  for (int i = 0; i < nParams; ++i) mParams.Add(new IParam());
  for (int i = 0; i < nPresets; ++i) mPresets.Add(new IPreset());

  KIT_CopyText(mEffectName, effectName);
  KIT_CopyText(mProductName, productName);
  KIT_CopyText(mManufacturerName, manufacturerName);

  // Channel counts are fixed here; nothing in this class adds or removes channels later.
  ParseChannelIO(channelIOStr);
}

IFxBase::~IFxBase()
{
  // The editor goes first: its controls may still refer to the parameters.
  delete mGraphics;
  mGraphics = nullptr;
  mParams.DeleteAll();
  mPresets.DeleteAll();
  mInChannels.DeleteAll();
  mOutChannels.DeleteAll();
  mChannelIO.DeleteAll();
  delete mLatencyDelay;
  mLatencyDelay = nullptr;
}

void IFxBase::ParseChannelIO(const char* channelIOStr)
{
  // Channel objects are made for the largest input and output counts across all pairs; for
  // example, "1-1 2-2" gives two inputs and two outputs.
  int maxIn = 0, maxOut = 0;
  ForEachChannelIOPair(channelIOStr, [&](bool channelIOStrValid, int nIn, int nOut) {
    // An unreadable pair is a build error and aborts here, before its counts are used.
    FX_ASSERT(channelIOStrValid, "framework/IFxBase", 113, "channelIOStrValid");
    maxIn = std::max(maxIn, nIn);
    maxOut = std::max(maxOut, nOut);
    mChannelIO.Add(new ChannelIO{nIn, nOut});
  });

  // mInData and mOutData are sized here, before the slot addresses are taken; resizing them later
  // would leave every mSlot pointing at freed storage.
  mInData.Resize(maxIn);
  mOutData.Resize(maxOut);
  for (int k = 0; k < maxIn; ++k) {
    InChannel* ch = mInChannels.Add(new InChannel());
    ch->mSlot = &mInData[static_cast<size_t>(k)];
  }
  for (int k = 0; k < maxOut; ++k) {
    OutChannel* ch = mOutChannels.Add(new OutChannel());
    ch->mSlot = &mOutData[static_cast<size_t>(k)];
  }
}

// ---------------------------------------------------------------- hooks

void IFxBase::Reset() { KIT_Mutex::Guard lock(mPlugLock); }
// The default hooks do nothing but take and release the plug-in lock.
void IFxBase::OnParamChange(int) { KIT_Mutex::Guard lock(mPlugLock); }
void IFxBase::OnActivate(bool) { KIT_Mutex::Guard lock(mPlugLock); }

bool IFxBase::MidiNoteName(int, char* name)
{
  // Clears any name buffer the caller passed and reports that there is no name.
  if (name) name[0] = '\0';
  return false;
}

void IFxBase::AttachGraphics(IGraphics* graphics)
{
  // A null editor leaves the current editor in place.
  if (!graphics) return;
  KIT_Mutex::Guard lock(mPlugLock);
  const int n = GetNParams();
  // The editor receives every parameter's normalized value before its first draw.
  for (int i = 0; i < n; ++i) graphics->SetParameterFromPlug(i, mParams.Get(i)->GetNormalized(), true);
  graphics->PrepDraw();
  if (mGraphics != graphics) delete mGraphics;  // the plug owns its editor; never leak a replaced one
  mGraphics = graphics;
}

void IFxBase::SetParameterFromGUI(int paramIdx, double normalizedValue)
{
  Trace("SetParameterFromGUI", 537, "%d:%f", paramIdx, normalizedValue);
  IParam* param = GetParamAtIdx(paramIdx);
  // When no parameter comes back for the index, nothing changes and the host is not told.
  if (!param) return;
  KIT_Mutex::Guard lock(mPlugLock);
  // The value is stored, then the host is told, then the effect's hook runs, all under one hold of
  // the lock, so a block never sees a half-applied change.
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, normalizedValue);
  OnParamChange(paramIdx);
}

void IFxBase::RedrawParamControls()
{
  if (!mGraphics) return;
  // Each parameter's current value goes to the editor again; without an editor nothing happens.
  for (int i = 0; i < GetNParams(); ++i)
    mGraphics->SetParameterFromPlug(i, mParams.Get(i)->GetValue(), false);
}

void IFxBase::PruneUninitializedPresets()
{
  // The index advances only past kept presets, because Delete shifts the later ones down into the
  // freed position.
  for (int i = 0; i < mPresets.GetSize();) {
    if (mPresets.Get(i)->mInitialized) ++i;
    else mPresets.Delete(i);
  }
}

void IFxBase::SetHost(const char* name, int version)
{
  // A null name reaches ToLower as an empty string, so it matches no fragment and gives
  // kHostUnknown.
  mHost = LookUpHost(name);
  mHostVersion = version;
  const unsigned v = static_cast<unsigned>(version);
  char versionText[64];
  // The three fields come from the top bits, the middle byte and the low byte; for example,
  // 0x020105 prints v2.1.5.
  std::snprintf(versionText, sizeof versionText, "v%u.%u.%u", v >> 16, (v >> 8) & 255u, v & 255u);
  Trace("SetHost", 226, "host_%sknown:%s:%s", mHost == kHostUnknown ? "un" : "", name ? name : "",
        versionText);
}

// ---------------------------------------------------------------- channels

void IFxBase::SetInputChannelConnections(int first, int count, bool connected)
{
  // The range is clipped to the existing channels; for example, first 1 and count 4 with two
  // inputs touches only channel 1, and a negative first starts at 0.
  const int end = std::min(first + count, GetNInChannels());
  for (int k = std::max(first, 0); k < end; ++k) {
    InChannel* ch = mInChannels.Get(k);
    // An input that goes away must read silence, not its last block.
    if (ch->mConnected && !connected) ch->mScratch.Fill(0.0);
    ch->mConnected = connected;
    // A disconnected input reads its zeroed scratch buffer through its slot.
    if (!connected) *ch->mSlot = ch->mScratch.Get();
  }
}

void IFxBase::SetOutputChannelConnections(int first, int count, bool connected)
{
  const int end = std::min(first + count, GetNOutChannels());
  for (int k = std::max(first, 0); k < end; ++k) {
    OutChannel* ch = mOutChannels.Get(k);
    // DeliverOutputs skips disconnected outputs, so nothing the effect writes there reaches the
    // host.
    ch->mConnected = connected;
    if (!connected) *ch->mSlot = ch->mScratch.Get();
  }
}

void IFxBase::SetBlockSize(int blockSize)
{
  // A negative size counts as zero, which leaves no scratch storage; RunHostBlock then writes
  // silence.
  blockSize = std::max(blockSize, 0);
  // An unchanged size keeps the buffers, their contents and the slots as they are.
  if (blockSize == mBlockSize) return;
  for (int k = 0; k < GetNInChannels(); ++k) {
    InChannel* ch = mInChannels.Get(k);
    ch->mScratch.Resize(blockSize);
    ch->mScratch.Fill(0.0);
  }
  for (int k = 0; k < GetNOutChannels(); ++k) {
    OutChannel* ch = mOutChannels.Get(k);
    ch->mScratch.Resize(blockSize);
    ch->mScratch.Fill(0.0);
  }
  mBlockSize = blockSize;
  // The storage may have moved: no entry may keep the old address.
  for (int k = 0; k < GetNInChannels(); ++k) *mInChannels.Get(k)->mSlot = mInChannels.Get(k)->mScratch.Get();
  for (int k = 0; k < GetNOutChannels(); ++k)
    *mOutChannels.Get(k)->mSlot = mOutChannels.Get(k)->mScratch.Get();
}

void IFxBase::SetLatency(int samples)
{
  // A negative latency is held as zero; an existing delay line is resized, but none is created
  // here.
  mLatency = std::max(samples, 0);
  if (mLatencyDelay) mLatencyDelay->SetDelay(static_cast<unsigned>(mLatency));
}

void IFxBase::ZeroScratchBuffers()
{
  // Only the scratch buffers are cleared; the latency ring keeps its history.
  for (int k = 0; k < GetNInChannels(); ++k) mInChannels.Get(k)->mScratch.Fill(0.0);
  for (int k = 0; k < GetNOutChannels(); ++k) mOutChannels.Get(k)->mScratch.Fill(0.0);
}

// ---------------------------------------------------------------- processing frame
//
// A host block longer than the scratch buffers is run in sub-blocks of at most
// mBlockSize frames: AttachInputBuffers remembers the host pointers and the
// attached range, and RunHostBlock converts each further slice as it goes.

void IFxBase::AttachInputBuffers(int first, int count, float** hostInputs, int nFrames)
{
  float** h = hostInputs;
  // The clipped range is remembered so that later slices convert the same inputs.
  mInAttachFirst = std::max(first, 0);
  mInAttachEnd = std::min(first + count, GetNInChannels());
  for (int k = mInAttachFirst; k < mInAttachEnd; ++k) {
    InChannel* ch = mInChannels.Get(k);
    // A disconnected input takes no entry from hostInputs, so the array's entries go to the
    // connected inputs in order.
    if (!ch->mConnected) {
      ch->mHostBuf = nullptr;
      continue;
    }
    // A null array leaves every connected input without a host buffer, and ConvertInputs then
    // supplies silence.
    ch->mHostBuf = h ? *h++ : nullptr;
    *ch->mSlot = ch->mScratch.Get();
  }
  // Only the first slice is converted now; RunHostBlock converts slices with an offset above zero,
  // so this call must come before it.
  ConvertInputs(0, std::min(nFrames, mBlockSize));
}

void IFxBase::AttachOutputBuffers(int first, int count, float** hostOutputs)
{
  float** h = hostOutputs;
  const int end = std::min(first + count, GetNOutChannels());
  for (int k = std::max(first, 0); k < end; ++k) {
    OutChannel* ch = mOutChannels.Get(k);
    if (!ch->mConnected) {
      ch->mHostBuf = nullptr;
      continue;
    }
    *ch->mSlot = ch->mScratch.Get();
    ch->mHostBuf = h ? *h++ : nullptr;
  }
}

void IFxBase::ConvertInputs(int offset, int nFrames)
{
  if (nFrames <= 0) return;
  for (int k = mInAttachFirst; k < mInAttachEnd; ++k) {
    InChannel* ch = mInChannels.Get(k);
    if (!ch->mConnected) continue;
    double* dst = ch->mScratch.Get();
    if (!ch->mHostBuf) {
      // A connected input with no host buffer reads silence rather than stale data.
      std::fill(dst, dst + nFrames, 0.0);
      continue;
    }
    // offset selects this slice within the host block, while dst always starts at frame 0 of the
    // scratch buffer.
    const float* src = ch->mHostBuf + offset;
    for (int i = 0; i < nFrames; ++i) dst[i] = static_cast<double>(src[i]);
  }
}

void IFxBase::DeliverOutputs(int offset, int nFrames)
{
  if (nFrames <= 0) return;
  for (int k = 0; k < GetNOutChannels(); ++k) {
    OutChannel* ch = mOutChannels.Get(k);
    if (!ch->mConnected || !ch->mHostBuf) continue;
    // Reads through the slot, which points at the scratch buffer the effect or the bypass wrote.
    const double* src = *ch->mSlot;
    float* dst = ch->mHostBuf + offset;
    for (int i = 0; i < nFrames; ++i) dst[i] = static_cast<float>(src[i]);
  }
}

void IFxBase::RunHostBlock(int nFrames, bool bypass)
{
  nFrames = std::max(nFrames, 0);
  // A block size of zero means there are no scratch buffers, so connected outputs get silence and
  // the effect is not called.
  if (mBlockSize == 0 && nFrames > 0) {  // no scratch storage to run anything through
    for (int k = 0; k < GetNOutChannels(); ++k) {
      OutChannel* ch = mOutChannels.Get(k);
      if (ch->mConnected && ch->mHostBuf) std::fill(ch->mHostBuf, ch->mHostBuf + nFrames, 0.0f);
    }
    return;
  }
  // One pass when the block fits, an empty block included.
  int offset = 0;
  do {
    // Example: mBlockSize 256 and 600 frames give slices of 256, 256 and 88 frames at offsets 0,
    // 256 and 512. An empty block runs once with n = 0.
    const int n = std::min(mBlockSize, nFrames - offset);
    // The first slice was already converted in AttachInputBuffers.
    if (offset > 0) ConvertInputs(offset, n);
    // Both the bypass and the effect work on frames 0 to n-1 of the scratch buffers, so each slice
    // starts again at their beginning.
    if (bypass) PassThroughBuffers(0.0, n);
    else ProcessDoubleReplacing(mInData.Get(), mOutData.Get(), n);
    DeliverOutputs(offset, n);
    offset += n;
  } while (offset < nFrames);
}

void IFxBase::ProcessBuffers(float, int nFrames) { RunHostBlock(nFrames, false); }

void IFxBase::PassThroughBuffers(double, int nFrames)
{
  // Clamped to mBlockSize so the scratch buffers are not overrun when this is called directly.
  nFrames = std::min(std::max(nFrames, 0), mBlockSize);
  double** in = mInData.Get();
  double** out = mOutData.Get();
  const int nIn = GetNInChannels(), nOut = GetNOutChannels();

  LatencyDelayLine* d = mLatencyDelay;
  // The delay runs only with a nonzero latency and a delay line whose delay is nonzero; otherwise
  // this is a plain copy.
  if (mLatency != 0 && d && d->mDelay > 0) {
    double* ring = d->mRing.Get();
    for (int i = 0; i < nFrames; ++i) {
      const unsigned w = d->mWriteIdx;
      for (unsigned j = 0; j < d->mNInputs && j < d->mNOutputs; ++j) {
        // Each ring sample is read before it is overwritten, so an output lags its input by
        // exactly mDelay frames; with a delay of 3, the input at frame 0 comes out at frame 3.
        double& slot = ring[j * d->mDelay + w];
        out[j][i] = slot;
        slot = in[j][i];
      }
      // A single write index, shared by every channel, wraps once per frame, so the delay carries
      // across blocks.
      d->mWriteIdx = (w + 1) % d->mDelay;
    }
    // Outputs without an input of their own are silent, as without latency.
    for (int k = static_cast<int>(std::min<unsigned>(d->mNInputs, static_cast<unsigned>(nOut))); k < nOut;
         ++k)
      std::fill(out[k], out[k] + nFrames, 0.0);
    return;
  }

  // Without a delay, each output copies the input with the same number.
  for (int k = 0; k < nOut; ++k)
    if (k < nIn) std::copy(in[k], in[k] + nFrames, out[k]);
  for (int k = std::min(nIn, nOut); k < nOut; ++k) std::fill(out[k], out[k] + nFrames, 0.0);
}

void IFxBase::PassThroughBuffers(float, int nFrames) { RunHostBlock(nFrames, true); }

// The default effect copies matching inputs and silences the remaining outputs.
void IFxBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames)
{
  const int nIn = GetNInChannels(), nOut = GetNOutChannels();
  for (int k = 0; k < nOut; ++k) {
    if (k < nIn) std::copy(inputs[k], inputs[k] + nFrames, outputs[k]);
    else std::fill(outputs[k], outputs[k] + nFrames, 0.0);
  }
}

void IFxBase::ProcessSingleReplacing(float** inputs, float** outputs, int nFrames)
{
  const int nIn = GetNInChannels(), nOut = GetNOutChannels();
  for (int k = 0; k < nOut; ++k) {
    if (k < nIn) std::copy(inputs[k], inputs[k] + nFrames, outputs[k]);
    else std::fill(outputs[k], outputs[k] + nFrames, 0.0f);
  }
}

// ---------------------------------------------------------------- parameter state

bool IFxBase::SerializeParams(ByteChunk* chunk)
{
  KIT_Mutex::Guard lock(mPlugLock);
  // A null chunk gives false and nothing is written.
  bool ok = chunk != nullptr;
  for (int i = 0; i < GetNParams() && ok; ++i) {
    IParam* p = mParams.Get(i);
    Trace("SerializeParams", 903, "%d %s %f", i, p->GetNameForHost(), p->GetValue());
    // Each value goes in as a native-order double, in parameter order, with no header or count;
    // UnserializeParams and CompareState read this same layout.
    chunk->AppendValue(p->GetValue());
    ok = chunk->GetSize() > 0;
  }
  return ok;
}

int IFxBase::UnserializeParams(ByteChunk* chunk, int startPos)
{
  KIT_Mutex::Guard lock(mPlugLock);
  const int n = GetNParams();
  int pos = startPos;
  // With no parameters or a negative start, nothing is read and startPos is returned as given.
  if (n > 0 && pos >= 0) {
    for (int i = 0; i < n; ++i) {
      IParam* p = mParams.Get(i);
      Trace("UnserializeParams", 920, "%d %s %f", i, p->GetNameForHost(), p->GetValue());
      double v = 0.0;
      // Reading stops at the first double whose bytes are not all there; pos becomes -1 and is
      // returned.
      pos = chunk ? chunk->ReadValue(&v, pos) : -1;
      // Missing bytes and non-finite values leave the parameter as it was.
      if (pos < 0) break;
      if (std::isfinite(v)) p->SetValue(v);
    }
  }
  // OnParamChange runs for every parameter even when reading stopped early or read nothing, so the
  // effect works from whatever values the parameters now hold.
  for (int i = 0; i < n; ++i) OnParamChange(i);
  return pos;
}

bool IFxBase::CompareState(const unsigned char* data, int startPos, int dataSize)
{
  const int n = GetNParams();
  // With no parameters, any data compares equal, a null pointer included.
  if (n == 0) return true;
  // startPos counts doubles, not bytes; for example, a start of 2 with 3 parameters needs 40
  // bytes. The 64-bit product keeps a large startPos from wrapping.
  const int64_t needed = 8 * (static_cast<int64_t>(startPos) + n);
  if (!data || startPos < 0 || dataSize < 0 || needed > dataSize) return false;

  bool isEqual = true;
  for (int i = 0; i < n; ++i) {
    double stored;
    // Copied with memcpy because data need not be aligned for a double.
    std::memcpy(&stored, data + 8 * (static_cast<size_t>(startPos) + static_cast<size_t>(i)), sizeof stored);
    const float a = static_cast<float>(mParams.Get(i)->GetValue());
    const float b = static_cast<float>(stored);
    // Values compare as floats within 1e-05, and a NaN on either side compares unequal; every
    // parameter is checked, with no early exit.
    isEqual &= static_cast<double>(std::fabs(a - b)) < 1e-05;
  }
  return isEqual;
}
