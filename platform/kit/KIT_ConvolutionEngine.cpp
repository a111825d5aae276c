// Zero-latency partitioned convolution (see KIT_ConvolutionEngine.h).
//
// Time runs in 64-sample blocks. Taps 0..63 are applied directly to the
// sample history. Each FFT stage owns a range of taps [S, S + P*B) cut into P
// partitions of B taps, with B dividing S: at the start of its block j the
// stage transforms the 2B input samples ending there (overlap-save), pushes
// the spectrum into its frequency-domain delay line, sums spectrum times
// partition over the line and transforms back. The last B samples of that
// inverse are the stage's share of output block j, computed from input that
// is at least S >= B samples old, so nothing waits for future input.
#include "KIT_ConvolutionEngine.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kDirectTaps = 64;
constexpr int kChunk = 64;  // the smallest block; no chunk crosses its edge
constexpr int kRegisterBlock = 16;
// Inputs below this magnitude are taken as 0: far below any audible level,
// far above the denormal range, so no product inside the engine goes denormal.
constexpr double kTiny = 1e-150;
constexpr double kPi = 3.14159265358979323846;

// Stage block sizes and where each stage takes over, in taps.
struct StagePlan {
  int block;
  int start;
  int end;  // 0: to the end of the impulse
};
constexpr StagePlan kPlan[] = {{64, 64, 4096}, {1024, 4096, 32768}, {8192, 32768, 0}};

using Cpx = std::complex<double>;

// The two inner loops, compiled twice: for the baseline instruction set and,
// picked at load time when the processor has them, for AVX2 with FMA.
#define ZQ_ALWAYS_INLINE inline __attribute__((always_inline))

// Four doubles; two SSE2 registers on the baseline, one AVX register.
typedef double V4 __attribute__((vector_size(32)));

// Unaligned load of four doubles (by reference: no vector in the ABI).
ZQ_ALWAYS_INLINE void MulAdd4(V4& acc, const V4& t, const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  acc += t * v;
}

// y[i] = sum over q of taps[q] * hist[i + q], i < n: the direct taps
// (reversed) over the history, 16 outputs at a time in registers, even and
// odd taps in separate accumulators so that the additions overlap. Reads up
// to kRegisterBlock - 1 samples past the chunk (padding of the history).
ZQ_ALWAYS_INLINE void DirectBody(const double* taps, const double* hist, double* y, int n) {
  for (int i0 = 0; i0 < n; i0 += kRegisterBlock) {
    V4 a0 = {}, a1 = {}, a2 = {}, a3 = {}, b0 = {}, b1 = {}, b2 = {}, b3 = {};
    const double* x = hist + i0;
    for (int q = 0; q < kDirectTaps; q += 2, x += 2) {
      const V4 t = {taps[q], taps[q], taps[q], taps[q]};
      const V4 u = {taps[q + 1], taps[q + 1], taps[q + 1], taps[q + 1]};
      MulAdd4(a0, t, x);
      MulAdd4(a1, t, x + 4);
      MulAdd4(a2, t, x + 8);
      MulAdd4(a3, t, x + 12);
      MulAdd4(b0, u, x + 1);
      MulAdd4(b1, u, x + 5);
      MulAdd4(b2, u, x + 9);
      MulAdd4(b3, u, x + 13);
    }
    const V4 r[4] = {a0 + b0, a1 + b1, a2 + b2, a3 + b3};
    double out[kRegisterBlock];
    std::memcpy(out, r, sizeof out);
    const int m = std::min(kRegisterBlock, n - i0);
    std::memcpy(y + i0, out, sizeof(double) * m);
  }
}

// acc = sum over k < parts of x[k] * h[k], `stride` complex bins each (a
// multiple of four), split real and imaginary parts; the bins stay in
// registers across the partitions.
ZQ_ALWAYS_INLINE void MacBody(double* accRe, double* accIm, const double* const* xr, const double* const* xi,
                              const double* hr, const double* hi, int parts, int stride) {
  for (int b = 0; b < stride; b += 4) {
    V4 re = {}, im = {};
    for (int k = 0; k < parts; ++k) {
      V4 a, c, h, g;
      std::memcpy(&a, xr[k] + b, sizeof a);
      std::memcpy(&c, xi[k] + b, sizeof c);
      std::memcpy(&h, hr + static_cast<size_t>(k) * stride + b, sizeof h);
      std::memcpy(&g, hi + static_cast<size_t>(k) * stride + b, sizeof g);
      re += a * h - c * g;
      im += a * g + c * h;
    }
    std::memcpy(accRe + b, &re, sizeof re);
    std::memcpy(accIm + b, &im, sizeof im);
  }
}

void DirectBase(const double* taps, const double* hist, double* y, int n) { DirectBody(taps, hist, y, n); }
void MacBase(double* accRe, double* accIm, const double* const* xr, const double* const* xi, const double* hr,
             const double* hi, int parts, int stride) {
  MacBody(accRe, accIm, xr, xi, hr, hi, parts, stride);
}

using DirectFn = void (*)(const double*, const double*, double*, int);
using MacFn = void (*)(double*, double*, const double* const*, const double* const*, const double*, const double*,
                       int, int);

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) void DirectAvx2(const double* taps, const double* hist, double* y, int n) {
  DirectBody(taps, hist, y, n);
}
__attribute__((target("avx2,fma"))) void MacAvx2(double* accRe, double* accIm, const double* const* xr,
                                                  const double* const* xi, const double* hr, const double* hi,
                                                  int parts, int stride) {
  MacBody(accRe, accIm, xr, xi, hr, hi, parts, stride);
}
bool HaveAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
DirectFn PickDirect() { return HaveAvx2() ? DirectAvx2 : DirectBase; }
MacFn PickMac() { return HaveAvx2() ? MacAvx2 : MacBase; }
#else
DirectFn PickDirect() { return DirectBase; }
MacFn PickMac() { return MacBase; }
#endif

// Real transform of length 2B through the library's complex transform of
// length B; spectra as split real and imaginary parts, bins 0..B.
class RealFFT {
public:
  explicit RealFFT(int half) : mHalf(half), mFwd(half, false), mInv(half, true), mBuf(half), mZ(half), mTw(half) {
    for (int k = 0; k < half; ++k) mTw[k] = std::polar(1.0, kPi * k / half);
  }

  void Forward(const double* in, double* re, double* im) {
    mFwd.transform_real(in, mBuf.data());
    re[0] = mBuf[0].real();
    im[0] = 0.0;
    re[mHalf] = mBuf[0].imag();
    im[mHalf] = 0.0;
    for (int k = 1; k < mHalf; ++k) {
      re[k] = mBuf[k].real();
      im[k] = mBuf[k].imag();
    }
  }

  // Unnormalised: the result is mHalf times the true inverse.
  void Inverse(const double* re, const double* im, double* out) {
    for (int k = 0; k < mHalf; ++k) {
      const Cpx a(re[k], im[k]);
      const Cpx b(re[mHalf - k], -im[mHalf - k]);
      const Cpx even = 0.5 * (a + b);
      const Cpx odd = 0.5 * (a - b) * mTw[k];
      mZ[k] = even + Cpx(-odd.imag(), odd.real());
    }
    mInv.transform(mZ.data(), mBuf.data());
    for (int n = 0; n < mHalf; ++n) {
      out[2 * n] = mBuf[n].real();
      out[2 * n + 1] = mBuf[n].imag();
    }
  }

private:
  int mHalf;
  kissfft<double> mFwd, mInv;
  std::vector<Cpx> mBuf, mZ, mTw;
};

struct Stage {
  int block = 0;   // B
  int delay = 0;   // S / B
  int parts = 0;   // P
  int lineLen = 0; // delay + parts spectra kept
  int head = 0;    // slot of the newest spectrum
  RealFFT fft;
  // Partition spectra, scaled by 1/B: [impulse channel][part][bin].
  std::vector<double> hRe, hIm;
  // Per audio channel: delay line [slot][bin], input window (2B), output (B).
  std::vector<double> lineRe[KIT_ConvolutionEngine_Div::kMaxChannels];
  std::vector<double> lineIm[KIT_ConvolutionEngine_Div::kMaxChannels];
  std::vector<double> window[KIT_ConvolutionEngine_Div::kMaxChannels];
  std::vector<double> out[KIT_ConvolutionEngine_Div::kMaxChannels];
  std::vector<double> accRe, accIm, time;

  explicit Stage(int b) : block(b), fft(b) {}
  // Spectrum stride: bins 0..B, padded to a multiple of four with zeros.
  int Bins() const { return block + 4; }
  std::vector<const double*> slotsRe, slotsIm;  // per partition, at each boundary
};

} // namespace

struct KIT_ConvolutionEngine_Div::State {
  int length = 0;       // taps loaded
  int impChannels = 1;  // impulse channels in use
  DirectFn directFn = PickDirect();
  MacFn macFn = PickMac();
  long long position = 0;
  // Direct taps, reversed and zero-padded to 64: [impulse channel][64].
  std::vector<double> direct;
  // Per audio channel: the 63 samples before the chunk, the chunk, and
  // padding for the register-blocked kernel.
  std::vector<double> history[kMaxChannels];
  std::vector<Stage*> stages;
  // Output store: capacity frames per channel; [start, start + count) pending.
  int capacity = 0;
  int start = 0;
  int count = 0;
  std::vector<double> store[kMaxChannels];
  // Oversize block convolved in place: the caller's arrays.
  double* ext[kMaxChannels] = {};
  int extLen = 0;
  int extPos = 0;
  std::vector<double> silence;

  ~State() {
    for (Stage* s : stages) delete s;
  }

  void Clear() {
    position = 0;
    start = count = 0;
    extLen = extPos = 0;
    for (auto& h : history) std::fill(h.begin(), h.end(), 0.0);
    for (auto& s : store) std::fill(s.begin(), s.end(), 0.0);
    for (Stage* s : stages) {
      s->head = 0;
      for (int c = 0; c < kMaxChannels; ++c) {
        std::fill(s->lineRe[c].begin(), s->lineRe[c].end(), 0.0);
        std::fill(s->lineIm[c].begin(), s->lineIm[c].end(), 0.0);
        std::fill(s->window[c].begin(), s->window[c].end(), 0.0);
        std::fill(s->out[c].begin(), s->out[c].end(), 0.0);
      }
    }
  }

  // Stage s at the start of one of its blocks: bring in the block just
  // completed and compute the stage's output for the block that starts.
  void StageBoundary(Stage& s) {
    const int B = s.block, bins = s.Bins();
    s.head = (s.head + 1) % s.lineLen;
    for (int c = 0; c < kMaxChannels; ++c) {
      double* re = s.lineRe[c].data() + static_cast<size_t>(s.head) * bins;
      double* im = s.lineIm[c].data() + static_cast<size_t>(s.head) * bins;
      double* win = s.window[c].data();
      s.fft.Forward(win, re, im);
      std::memcpy(win, win + B, sizeof(double) * B);

      double* accRe = s.accRe.data();
      double* accIm = s.accIm.data();
      const int ic = std::min(c, impChannels - 1);
      for (int k = 0; k < s.parts; ++k) {
        int slot = s.head - (s.delay - 1 + k);
        slot = ((slot % s.lineLen) + s.lineLen) % s.lineLen;
        s.slotsRe[k] = s.lineRe[c].data() + static_cast<size_t>(slot) * bins;
        s.slotsIm[k] = s.lineIm[c].data() + static_cast<size_t>(slot) * bins;
      }
      const size_t h = static_cast<size_t>(ic) * s.parts * bins;
      macFn(accRe, accIm, s.slotsRe.data(), s.slotsIm.data(), s.hRe.data() + h, s.hIm.data() + h, s.parts, bins);
      s.fft.Inverse(accRe, accIm, s.time.data());
      std::memcpy(s.out[c].data(), s.time.data() + B, sizeof(double) * B);
    }
  }

  // n <= samples left in the current 64-block. in[c] null: silence.
  void Chunk(double* const* in, int n, double* const* out) {
    for (Stage* s : stages)
      if (position % s->block == 0 && position > 0) StageBoundary(*s);
    for (int c = 0; c < kMaxChannels; ++c) {
      const double* x = in[c] ? in[c] : silence.data();
      double* hist = history[c].data();
      double* cur = hist + (kDirectTaps - 1);
      for (int i = 0; i < n; ++i) cur[i] = std::fabs(x[i]) < kTiny ? 0.0 : x[i];
      double* y = out[c];
      const double* taps = direct.data() + static_cast<size_t>(std::min(c, impChannels - 1)) * kDirectTaps;
      directFn(taps, hist, y, n);
      for (Stage* s : stages) {
        const int off = static_cast<int>(position % s->block);
        std::memcpy(s->window[c].data() + s->block + off, cur, sizeof(double) * n);
        const double* so = s->out[c].data() + off;
        for (int i = 0; i < n; ++i) y[i] += so[i];
      }
      std::memmove(hist, hist + n, sizeof(double) * (kDirectTaps - 1));
    }
    position += n;
  }

  // Room for n more frames at the end of the store, moving pending ones
  // to the front when needed.
  void MakeRoom(int n) {
    if (start + count + n <= static_cast<int>(store[0].size())) return;
    for (auto& s : store) std::memmove(s.data(), s.data() + start, sizeof(double) * count);
    start = 0;
  }
};

KIT_ConvolutionEngine_Div::KIT_ConvolutionEngine_Div() = default;

KIT_ConvolutionEngine_Div::~KIT_ConvolutionEngine_Div() { delete mState; }

int KIT_ConvolutionEngine_Div::SetImpulse(KIT_ImpulseBuffer* impulse, int maxFFTSize, int knownBlockSize,
                                          int maxImpulseLength, int impulseOffset, int /*latencyAllowed*/) {
  delete mState;
  mState = nullptr;
  for (auto& p : mOutPtrs) p = nullptr;

  int length = impulse ? impulse->GetLength() : 0;
  const int offset = std::clamp(impulseOffset, 0, length);
  length -= offset;
  if (maxImpulseLength > 0) length = std::min(length, maxImpulseLength);
  const int impChannels = impulse ? std::min(impulse->GetNumChannels(), kMaxChannels) : 1;
  int fftCap = maxFFTSize > 0 ? std::min(maxFFTSize, kMaxFFTSize) : kMaxFFTSize;
  fftCap = std::max(fftCap, 2 * kChunk);

  try {
    State* st = new State;
    mState = st;
    st->length = length;
    st->impChannels = impChannels;
    auto tap = [&](int ic, int i) { return i < length ? impulse->GetChannel(ic)[offset + i] : 0.0; };

    st->direct.assign(static_cast<size_t>(impChannels) * kDirectTaps, 0.0);
    for (int ic = 0; ic < impChannels; ++ic)
      for (int q = 0; q < kDirectTaps; ++q) st->direct[ic * kDirectTaps + q] = tap(ic, kDirectTaps - 1 - q);
    for (auto& h : st->history) h.assign(kDirectTaps - 1 + kChunk + kRegisterBlock, 0.0);
    st->silence.assign(kChunk, 0.0);

    for (const StagePlan& plan : kPlan) {
      if (length <= plan.start) break;
      int B = plan.block;
      while (2 * B > fftCap) B /= 2;
      const int end = plan.end > 0 ? std::min(length, plan.end) : length;
      Stage* prev = st->stages.empty() ? nullptr : st->stages.back();
      if (prev && prev->block == B) {
        // Capped to the previous stage's size: that stage simply goes on.
        prev->parts = (end - prev->delay * B + B - 1) / B;
        continue;
      }
      Stage* s = new Stage(B);
      st->stages.push_back(s);
      s->delay = plan.start / B;
      s->parts = (end - plan.start + B - 1) / B;
    }
    for (Stage* s : st->stages) {
      const int B = s->block, bins = s->Bins();
      s->lineLen = s->delay + s->parts;
      s->hRe.assign(static_cast<size_t>(impChannels) * s->parts * bins, 0.0);
      s->hIm.assign(s->hRe.size(), 0.0);
      std::vector<double> padded(2 * B);
      for (int ic = 0; ic < impChannels; ++ic) {
        for (int k = 0; k < s->parts; ++k) {
          const int first = (s->delay + k) * B;
          for (int i = 0; i < 2 * B; ++i) padded[i] = i < B ? tap(ic, first + i) / B : 0.0;
          const size_t h = (static_cast<size_t>(ic) * s->parts + k) * bins;
          s->fft.Forward(padded.data(), s->hRe.data() + h, s->hIm.data() + h);
        }
      }
      for (int c = 0; c < kMaxChannels; ++c) {
        s->lineRe[c].assign(static_cast<size_t>(s->lineLen) * bins, 0.0);
        s->lineIm[c].assign(s->lineRe[c].size(), 0.0);
        s->window[c].assign(2 * B, 0.0);
        s->out[c].assign(B, 0.0);
      }
      s->slotsRe.assign(s->parts, nullptr);
      s->slotsIm.assign(s->parts, nullptr);
      s->accRe.assign(bins, 0.0);
      s->accIm.assign(bins, 0.0);
      s->time.assign(2 * B, 0.0);
    }
    st->capacity = std::max(kDefaultOutputFrames, knownBlockSize);
    for (auto& s : st->store) s.assign(static_cast<size_t>(st->capacity) + kChunk, 0.0);
  } catch (const std::bad_alloc&) {
    delete mState;
    mState = nullptr;
  }
  return 0;
}

void KIT_ConvolutionEngine_Div::Reset() {
  if (mState) mState->Clear();
}

int KIT_ConvolutionEngine_Div::GetImpulseLength() const { return mState ? mState->length : 0; }

void KIT_ConvolutionEngine_Div::Add(double** in, int n, int nChannels) {
  State* st = mState;
  if (!st || n <= 0) return;
  st->extLen = st->extPos = 0;  // an oversize block not taken by now is dropped
  nChannels = in ? std::clamp(nChannels, 0, kMaxChannels) : 0;
  double* src[kMaxChannels] = {};
  for (int c = 0; c < nChannels; ++c) src[c] = in[c];

  const bool inPlace = st->count + n > st->capacity;
  int done = 0;
  while (done < n) {
    const int c0 = std::min(n - done, kChunk - static_cast<int>(st->position % kChunk));
    double* chunkIn[kMaxChannels];
    double* chunkOut[kMaxChannels];
    st->MakeRoom(c0);
    for (int c = 0; c < kMaxChannels; ++c) {
      chunkIn[c] = src[c] ? src[c] + done : nullptr;
      chunkOut[c] = st->store[c].data() + st->start + st->count;
    }
    st->Chunk(chunkIn, c0, chunkOut);
    st->count += c0;
    if (inPlace) {
      // The chunk's input is in the history now: its place in the caller's
      // array takes the oldest pending output.
      for (int c = 0; c < kMaxChannels; ++c) {
        if (src[c]) std::memcpy(src[c] + done, st->store[c].data() + st->start, sizeof(double) * c0);
      }
      st->start += c0;
      st->count -= c0;
    }
    done += c0;
  }
  if (inPlace) {
    for (int c = 0; c < kMaxChannels; ++c) st->ext[c] = src[c];
    st->extLen = n;
    st->extPos = 0;
  }
}

int KIT_ConvolutionEngine_Div::Avail(int n) const {
  const State* st = mState;
  if (!st || n <= 0) return 0;
  if (st->extPos < st->extLen) return std::min(n, st->extLen - st->extPos);
  return std::min(n, st->count);
}

double** KIT_ConvolutionEngine_Div::Get() {
  State* st = mState;
  for (int c = 0; c < kMaxChannels; ++c) {
    if (!st)
      mOutPtrs[c] = nullptr;
    else if (st->extPos < st->extLen)
      mOutPtrs[c] = st->ext[c] ? st->ext[c] + st->extPos : nullptr;
    else
      mOutPtrs[c] = st->store[c].data() + st->start;
  }
  return mOutPtrs;
}

void KIT_ConvolutionEngine_Div::Advance(int n) {
  State* st = mState;
  if (!st || n <= 0) return;
  if (st->extPos < st->extLen) {
    st->extPos += std::min(n, st->extLen - st->extPos);
    return;
  }
  n = std::min(n, st->count);
  st->start += n;
  st->count -= n;
}
