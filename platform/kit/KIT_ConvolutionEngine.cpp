// Zero-latency partitioned convolution. The partitioning, and how whole
// blocks and blocks in pieces reach the stages, are described once, in
// KIT_ConvolutionEngine.h; this file keeps how the work is shared.
//
// The two audio channels share every transform: channel 0's window is the
// real part and channel 1's the imaginary part of one complex signal z. With
// one real impulse h, z * h = x0 * h + i (x1 * h), so the inverse of Z H holds
// channel 0's output in its real part and channel 1's in its imaginary part:
// one forward and one inverse transform per boundary serve both. With two
// impulse channels, Z H0 and Z H1 are split by the mirror spectrum
// W(f) = conj(Z(-f)): X0 H0 + i X1 H1 = Z (H0 + H1) / 2 + W (H0 - H1) / 2.
#include "KIT_ConvolutionEngine.h"

#include "KIT_ConvolutionKernels.h"
#include "KIT_FFT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// Defined in KIT_ConvolutionKernelsAvx2.cpp and KIT_ConvolutionKernelsAvx512.cpp,
// each built for its instruction set.
namespace KitConvolutionAvx2 {
void Direct(const double* taps, const double* hist, double* y, int n);
void Mac(double* accRe, double* accIm, const double* const* xr, const double* const* xi, const double* hr,
         const double* hi, int parts, int bins, int stride);
}  // namespace KitConvolutionAvx2
namespace KitConvolutionAvx512 {
void Direct(const double* taps, const double* hist, double* y, int n);
void Mac(double* accRe, double* accIm, const double* const* xr, const double* const* xi, const double* hr,
         const double* hi, int parts, int bins, int stride);
}  // namespace KitConvolutionAvx512

namespace {

constexpr int kMaxUnit = 4 * kChunk;  // the largest the second stage's block can be
// Inputs below this magnitude are taken as 0: far below any audible level,
// far above the denormal range, so no product inside the engine goes denormal.
constexpr double kTiny = 1e-150;

// A stage of four times the block takes over where at least this many
// blocks of the current size would remain: below that, the larger
// transforms cost more than the partitions they save.
constexpr int kBlocksBeforeGrowing = 8;
// Impulses too short for that get a 256-stage for whole 256-blocks only
// once they have more taps than this: below, the 64-blocks cost no more.
constexpr int kShortWholeFrom = 384;

using DirectFn = void (*)(const double*, const double*, double*, int);
using MacFn = void (*)(double*, double*, const double* const*, const double* const*, const double*,
                       const double*, int, int, int);

void DirectBase(const double* taps, const double* hist, double* y, int n)
{
  DirectBody<KitSimd::P4, 4, 1>(taps, hist, y, n);
}
void MacBase(double* accRe, double* accIm, const double* const* xr, const double* const* xi, const double* hr,
             const double* hi, int parts, int bins, int stride)
{
  MacBody<KitSimd::P4>(accRe, accIm, xr, xi, hr, hi, parts, bins, stride);
}

// Storage on whole cache lines: an eight-lane vector at a multiple of eight
// doubles from the start never straddles two lines.
template <class T>
struct LineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&)
  {
  }
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  template <class U>
  bool operator==(const LineAllocator<U>&) const
  {
    return true;
  }
  template <class U>
  bool operator!=(const LineAllocator<U>&) const
  {
    return false;
  }
};
using Lines = std::vector<double, LineAllocator<double>>;

struct Stage {
  int block = 0;    // B
  int delay = 0;    // S / B; 0 for the first two stages
  int parts = 0;    // P
  int lineLen = 0;  // delay + parts slots kept
  int spectra = 1;  // spectra per slot and per partition: 1, or 2 for two impulse channels
  int head = 0;     // slot of the newest spectrum
  // First two stages: the window's newer half holds a block that came in
  // pieces and is not transformed yet.
  bool pending = false;
  // First stage: whole blocks of the second stage went by without it.
  bool stale = false;
  // Second stage of a short impulse: used only for its blocks that one Add
  // hands over whole, its spectra transformed then from the input ring.
  bool wholeOnly = false;
  KIT_FFT fft;  // 2B points
  // Partition spectra, scaled by 1/2B: [part][spectrum][Stride()]. One impulse
  // channel: its spectrum H. Two: A = (H0 + H1) / 2 and D = (H0 - H1) / 2.
  Lines hRe, hIm;
  // Delay line [slot][spectrum][Stride()] of the spectra Z of the windows z =
  // x0 + i x1 and, for two impulse channels, of their mirrors conj(Z(-f)).
  Lines lineRe, lineIm;
  // Per audio channel: its part of the input window (2B; channel 0 the real
  // part, channel 1 the imaginary part).
  Lines window[KIT_ConvolutionEngine_Div::kMaxChannels];
  // Spectrum sum, then its inverse: channel 0's output for the stage's
  // current block in the real part from B on, channel 1's in the imaginary.
  Lines accRe, accIm;
  std::vector<int> mirror;                      // spectrum position of bin -f, per position of f
  std::vector<const double*> slotsRe, slotsIm;  // per partition and spectrum, at each boundary

  explicit Stage(int b) : block(b), fft(2 * b) {}
  int Bins() const { return 2 * block; }
  // Spacing of stored spectra: a power of two would put the same bin of
  // every partition into the same few cache sets.
  int Stride() const { return 2 * block + 8; }
  const double* Out(int c) const { return (c == 0 ? accRe : accIm).data() + block; }
};

}  // namespace

struct KIT_ConvolutionEngine_Div::State {
  int length = 0;       // taps loaded
  int impChannels = 1;  // impulse channels in use
  DirectFn directFn =
      KIT_SIMD_FOR(KitSimd::Best(), DirectBase, KitConvolutionAvx2::Direct, KitConvolutionAvx512::Direct);
  MacFn macFn = KIT_SIMD_FOR(KitSimd::Best(), MacBase, KitConvolutionAvx2::Mac, KitConvolutionAvx512::Mac);
  long long position = 0;
  // Per audio channel: the position after its last non-zero input sample.
  // Sharing transforms leaks rounding noise (some 1e-16 of the other
  // channel) into a quiet channel; once a channel's input has been silent
  // for the impulse's length its output is exact silence, as it would be
  // alone.
  static constexpr long long kNeverLoud = -(1LL << 62);
  long long loudUntil[kMaxChannels] = {kNeverLoud, kNeverLoud};
  // Direct taps, reversed and zero-padded to 64: [impulse channel][64]
  // [kTapCopies].
  Lines direct;
  // Per audio channel: the 63 samples before the chunk, then the chunk.
  Lines history[kMaxChannels];
  std::vector<Stage*> stages;
  // Output store: capacity frames per channel; [start, start + count) pending.
  int capacity = 0;
  int start = 0;
  int count = 0;
  Lines store[kMaxChannels];
  // Oversize block convolved in place: the caller's arrays.
  double* ext[kMaxChannels] = {};
  int extLen = 0;
  int extPos = 0;
  std::vector<double> silence;
  // A short impulse's second stage: the input of the last blocks (ringLen, a
  // multiple of its block, the first block repeated after the end), valid
  // up to position ringTo, and the newest block whose spectrum is in its
  // line.
  Lines ring[kMaxChannels];
  int ringLen = 0;
  long long ringTo = 0;
  long long lastPushed = -1;

  ~State()
  {
    for (Stage* s : stages) delete s;
  }

  void Clear()
  {
    position = 0;
    for (auto& l : loudUntil) l = kNeverLoud;
    start = count = 0;
    extLen = extPos = 0;
    for (auto& h : history) std::fill(h.begin(), h.end(), 0.0);
    for (auto& s : store) std::fill(s.begin(), s.end(), 0.0);
    for (auto& r : ring) std::fill(r.begin(), r.end(), 0.0);
    ringTo = 0;
    lastPushed = -1;
    for (Stage* s : stages) {
      s->head = 0;
      s->pending = s->stale = false;
      std::fill(s->lineRe.begin(), s->lineRe.end(), 0.0);
      std::fill(s->lineIm.begin(), s->lineIm.end(), 0.0);
      for (auto& w : s->window) std::fill(w.begin(), w.end(), 0.0);
      std::fill(s->accRe.begin(), s->accRe.end(), 0.0);
      std::fill(s->accIm.begin(), s->accIm.end(), 0.0);
    }
  }

  // Transforms the stage's window into the newest slot of its delay line and
  // slides the window on by a block.
  void PushSpectrum(Stage& s)
  {
    Transform(s, s.window[0].data(), s.window[1].data());
    for (auto& w : s.window) std::memcpy(w.data(), w.data() + s.block, sizeof(double) * s.block);
  }

  // Transforms 2B samples of x0 and x1 into the newest slot of the line.
  static void Transform(Stage& s, const double* x0, const double* x1)
  {
    const int bins = s.Bins(), stride = s.Stride();
    const size_t slotSize = static_cast<size_t>(s.spectra) * stride;
    s.head = (s.head + 1) % s.lineLen;
    double* re = s.lineRe.data() + s.head * slotSize;
    double* im = s.lineIm.data() + s.head * slotSize;
    s.fft.Forward(x0, x1, re, im);
    if (s.spectra == 2) {
      const int* mirror = s.mirror.data();
      for (int p = 0; p < bins; ++p) {
        re[stride + p] = re[mirror[p]];
        im[stride + p] = -im[mirror[p]];
      }
    }
  }

  // The stage's output for its current block j from partitions firstPart
  // on, the newest spectrum in the line being that of the window ending
  // `newestAge` blocks before block j ends.
  void SumAndInverse(Stage& s, int firstPart, int newestAge)
  {
    const int bins = s.Bins(), stride = s.Stride(), spectra = s.spectra;
    const size_t slotSize = static_cast<size_t>(spectra) * stride;
    const int parts = s.parts - firstPart;
    for (int k = 0; k < parts; ++k) {
      int slot = s.head - (s.delay + firstPart + k - newestAge);
      slot = ((slot % s.lineLen) + s.lineLen) % s.lineLen;
      for (int m = 0; m < spectra; ++m) {
        s.slotsRe[k * spectra + m] = s.lineRe.data() + slot * slotSize + m * stride;
        s.slotsIm[k * spectra + m] = s.lineIm.data() + slot * slotSize + m * stride;
      }
    }
    double* accRe = s.accRe.data();
    double* accIm = s.accIm.data();
    macFn(accRe, accIm, s.slotsRe.data(), s.slotsIm.data(), s.hRe.data() + firstPart * slotSize,
          s.hIm.data() + firstPart * slotSize, parts * spectra, bins, stride);
    s.fft.Inverse(accRe, accIm, accRe, accIm);
  }

  // Start of a block of a stage that holds partition 0: the block before,
  // if it came in pieces, is transformed now; if this one comes in pieces,
  // the older partitions' share of its output is due now.
  void OpenBlock(Stage& s, bool whole)
  {
    if (s.pending) PushSpectrum(s);
    s.pending = !whole;
    if (!whole) SumAndInverse(s, 1, 1);
  }

  // A block that came whole: all partitions in one sum and one inverse.
  void CloseBlock(Stage& s)
  {
    PushSpectrum(s);
    SumAndInverse(s, 0, 0);
  }

  // Channel c's input in the ring from stream position `at` (a multiple of
  // kChunk; before the stream's start: silence), valid for 2 blocks of the
  // second stage.
  const double* InRing(int c, long long at) const
  {
    return ring[c].data() + (at % ringLen + ringLen) % ringLen;
  }

  // The first stage sat out whole blocks of the second: the spectra its
  // older partitions need are rebuilt from the input the second stage still
  // holds (its window, or for a short impulse its ring).
  __attribute__((noinline)) void CatchUp(Stage& s, const Stage& from)
  {
    const int B = s.block;
    if (from.wholeOnly) {
      for (int m = s.parts - 1; m >= 1; --m)
        Transform(s, InRing(0, position - B * (m + 1)), InRing(1, position - B * (m + 1)));
      for (int c = 0; c < kMaxChannels; ++c)
        std::memcpy(s.window[c].data(), InRing(c, position - B), sizeof(double) * B);
    } else {
      for (int m = s.parts - 1; m >= 1; --m) {
        for (int c = 0; c < kMaxChannels; ++c)
          std::memcpy(s.window[c].data(), from.window[c].data() + from.block - B * (m + 1),
                      sizeof(double) * 2 * B);
        PushSpectrum(s);
      }
    }
    s.pending = s.stale = false;
  }

  // Blocks in pieces leave their input only in the first stage's spectra:
  // a short impulse's whole block takes it back from there into the ring
  // (as far back as the ring is read), so that writing the ring costs
  // nothing while blocks come in pieces.
  __attribute__((noinline)) void FillRing(Stage& first, Stage& s)
  {
    if (ringTo >= position) return;
    if (first.pending) PushSpectrum(first);
    first.pending = false;
    const long long to = position / kChunk;  // 64-blocks up to `to` - 1, the newest in slot head
    const long long from = std::max(ringTo, position - (ringLen - s.block)) / kChunk;
    for (long long t = from; t < to; ++t) {
      int slot = static_cast<int>((first.head - (to - 1 - t)) % first.lineLen);
      if (slot < 0) slot += first.lineLen;
      const size_t at = static_cast<size_t>(slot) * first.spectra * first.Stride();
      double* y[kMaxChannels] = {first.accRe.data(), first.accIm.data()};
      first.fft.Inverse(first.lineRe.data() + at, first.lineIm.data() + at, y[0], y[1]);
      const int p = static_cast<int>(t * kChunk % ringLen);
      for (int c = 0; c < kMaxChannels; ++c) {
        double* r = ring[c].data();
        for (int i = 0; i < kChunk; ++i) r[p + i] = y[c][kChunk + i] * (1.0 / (2 * kChunk));
        if (p < s.block) std::memcpy(r + ringLen + p, r + p, sizeof(double) * kChunk);
      }
    }
    ringTo = position;
  }

  // A whole block j of a short impulse's second stage, its n = B samples
  // just taken into the history: they go to the ring, the spectra of blocks
  // j - P + 1 .. j not yet in the line are transformed (a block that came in
  // pieces was not), then all partitions go in one sum and one inverse.
  __attribute__((noinline)) void CloseWholeOnly(Stage& s, int n)
  {
    const int B = s.block;
    const int at = static_cast<int>(position % ringLen);
    for (int c = 0; c < kMaxChannels; ++c) {
      const double* cur = history[c].data() + (kDirectTaps - 1);
      std::memcpy(ring[c].data() + at, cur, sizeof(double) * n);
      if (at < B) std::memcpy(ring[c].data() + ringLen + at, cur, sizeof(double) * n);
    }
    ringTo = position + n;
    const long long j = position / B;
    for (long long b = std::max(lastPushed + 1, j - s.parts + 1); b <= j; ++b) {
      s.head = static_cast<int>((b - 1) % s.lineLen);  // Transform moves it on to b's slot
      Transform(s, InRing(0, (b - 1) * B), InRing(1, (b - 1) * B));
    }
    lastPushed = j;
    SumAndInverse(s, 0, 0);
  }

  // The samples Add hands on next, of the `left` it still has: the second
  // stage's whole block when it starts here and is all there, otherwise
  // what is left of the current 64-block.
  int Unit(int left) const
  {
    if (stages.size() > 1) {
      const int B = stages[1]->block;
      if (position % B == 0 && left >= B) return B;
    }
    return std::min(left, kChunk - static_cast<int>(position % kChunk));
  }

  // n samples as Unit() gave them. in[c] null: silence.
  void Chunk(double* const* in, int n, double* const* out)
  {
    Stage* first = stages.empty() ? nullptr : stages[0];
    Stage* second = stages.size() > 1 ? stages[1] : nullptr;
    // A whole block of the second stage, which alone covers its taps 0..B-1.
    const bool big = second && n == second->block;
    for (size_t k = 2; k < stages.size(); ++k) {
      Stage& s = *stages[k];
      if (position % s.block == 0 && position > 0) {
        PushSpectrum(s);
        SumAndInverse(s, 0, 1);
      }
    }
    const bool wholeOnly = second && second->wholeOnly;
    if (second && !wholeOnly && position % second->block == 0) OpenBlock(*second, big);
    if (first && big) {
      if (wholeOnly) FillRing(*first, *second);
      first->stale = true;
    } else if (first) {
      if (first->stale) CatchUp(*first, *second);
      if (position % kChunk == 0) OpenBlock(*first, n == kChunk);
    }
    Stage* const* fed = stages.data() + (big ? 1 : 0);  // the stages that take this input
    // A short impulse's second stage adds nothing to blocks in pieces.
    Stage* const* end = wholeOnly && !big ? fed + 1 : stages.data() + stages.size();
    Stage* const* windowsEnd = wholeOnly ? fed + (big ? 0 : 1) : end;  // its input goes to the ring
    for (int c = 0; c < kMaxChannels; ++c) {
      const double* x = in[c] ? in[c] : silence.data();
      double* cur = history[c].data() + (kDirectTaps - 1);
      // Silence is told by the bits of what is kept (the sign shifted out:
      // -0.0 is silence too), gathered in the same pass, so that silence
      // costs what sound costs; only a chunk in which sound stops is
      // searched for where.
      uint64_t bits = 0;
      for (int i = 0; i < n; ++i) {
        const double v = std::fabs(x[i]) < kTiny ? 0.0 : x[i];
        cur[i] = v;
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        bits |= b << 1;
      }
      if (cur[n - 1] != 0.0) {
        loudUntil[c] = position + n;
      } else {
        for (int i = n - 2; bits != 0 && i >= 0; --i) {
          if (cur[i] != 0.0) {
            loudUntil[c] = position + i + 1;
            break;
          }
        }
      }
      for (Stage* const* s = fed; s != windowsEnd; ++s) {
        const int off = static_cast<int>(position % (*s)->block);
        std::memcpy((*s)->window[c].data() + (*s)->block + off, cur, sizeof(double) * n);
      }
    }
    const bool byDirect = !first || (!big && n < kChunk);
    if (big && wholeOnly) CloseWholeOnly(*second, n);
    else if (big) CloseBlock(*second);
    else if (!byDirect) CloseBlock(*first);
    for (int c = 0; c < kMaxChannels; ++c) {
      double* hist = history[c].data();
      double* y = out[c];
      if (byDirect) {
        const double* taps =
            direct.data() + static_cast<size_t>(std::min(c, impChannels - 1)) * kDirectTaps * kTapCopies;
        directFn(taps, hist, y, n);
      } else {
        std::fill(y, y + n, 0.0);
      }
      for (Stage* const* s = fed; s != end; ++s) {
        const double* so = (*s)->Out(c) + position % (*s)->block;
        for (int i = 0; i < n; ++i) y[i] += so[i];
      }
      // Output from here on sees only silent input.
      const long long quiet = loudUntil[c] + length - 1 - position;
      if (quiet < n) std::fill(y + std::max(quiet, 0LL), y + n, 0.0);
      std::memmove(hist, hist + n, sizeof(double) * (kDirectTaps - 1));
    }
    position += n;
  }

  // Room for n more frames at the end of the store, moving pending ones
  // to the front when needed.
  void MakeRoom(int n)
  {
    if (start + count + n <= static_cast<int>(store[0].size())) return;
    for (auto& s : store) std::memmove(s.data(), s.data() + start, sizeof(double) * count);
    start = 0;
  }
};

KIT_ConvolutionEngine_Div::KIT_ConvolutionEngine_Div() = default;

KIT_ConvolutionEngine_Div::~KIT_ConvolutionEngine_Div() { delete mState; }

int KIT_ConvolutionEngine_Div::SetImpulse(KIT_ImpulseBuffer* impulse, int maxFFTSize, int knownBlockSize,
                                          int maxImpulseLength, int impulseOffset, int /*latencyAllowed*/)
{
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

    st->direct.assign(static_cast<size_t>(impChannels) * kDirectTaps * kTapCopies, 0.0);
    for (int ic = 0; ic < impChannels; ++ic)
      for (int q = 0; q < kDirectTaps; ++q)
        for (int k = 0; k < kTapCopies; ++k)
          st->direct[(ic * kDirectTaps + q) * kTapCopies + k] = tap(ic, kDirectTaps - 1 - q);
    for (auto& h : st->history) h.assign(kDirectTaps - 1 + kMaxUnit, 0.0);
    st->silence.assign(kMaxUnit, 0.0);

    for (int B = kChunk, start = 0; start < length;) {
      int next = 4 * B;
      while (2 * next > fftCap) next /= 2;
      // The larger block's first boundary at or after this stage's start.
      const int handOver = std::max(next, (start + next - 1) / next * next);
      const bool grow = next > B && length - handOver >= kBlocksBeforeGrowing * B;
      const int end = grow ? handOver : length;
      // The second stage also holds taps from 0, for its blocks that
      // arrive whole.
      const int from = st->stages.size() == 1 ? 0 : start;
      Stage* s = new Stage(B);
      st->stages.push_back(s);
      s->delay = from / B;
      s->parts = (end - from + B - 1) / B;
      start = end;
      B = next;
    }
    if (st->stages.size() == 1 && length > kShortWholeFrom && 2 * kMaxUnit <= fftCap) {
      // Too short for a second stage that would also serve blocks in pieces,
      // but its 256-blocks that arrive whole are cheaper in one.
      Stage* s = new Stage(kMaxUnit);
      st->stages.push_back(s);
      s->parts = (length + kMaxUnit - 1) / kMaxUnit;
      s->wholeOnly = true;
      // Room for the windows of its last P blocks and for the first stage's
      // catching up.
      const int need = std::max((s->parts + 1) * kMaxUnit, (st->stages[0]->parts + 1) * kChunk);
      st->ringLen = (need + kMaxUnit - 1) / kMaxUnit * kMaxUnit;
      for (auto& r : st->ring) r.assign(st->ringLen + kMaxUnit, 0.0);
      // The first stage's line keeps every 64-block the ring takes back.
      Stage* first = st->stages[0];
      first->lineLen = std::max(first->lineLen, (st->ringLen - kMaxUnit) / kChunk);
    }
    for (Stage* s : st->stages) {
      const int B = s->block, bins = s->Bins(), stride = s->Stride(), spectra = impChannels;
      s->spectra = spectra;
      s->lineLen = std::max(s->lineLen, s->delay + s->parts);
      const size_t slotSize = static_cast<size_t>(spectra) * stride;
      s->hRe.assign(s->parts * slotSize, 0.0);
      s->hIm.assign(s->hRe.size(), 0.0);
      std::vector<double> padRe(bins, 0.0), padIm(bins, 0.0);
      for (int k = 0; k < s->parts; ++k) {
        const int first = (s->delay + k) * B;
        double* hr = s->hRe.data() + k * slotSize;
        double* hi = s->hIm.data() + k * slotSize;
        for (int ic = 0; ic < spectra; ++ic) {
          for (int i = 0; i < B; ++i) padRe[i] = tap(ic, first + i) / bins;
          s->fft.Forward(padRe.data(), padIm.data(), hr + ic * stride, hi + ic * stride);
        }
        if (spectra == 2) {
          for (int p = 0; p < bins; ++p) {
            const double sr = hr[p] + hr[stride + p], si = hi[p] + hi[stride + p];
            const double dr = hr[p] - hr[stride + p], di = hi[p] - hi[stride + p];
            hr[p] = 0.5 * sr;
            hi[p] = 0.5 * si;
            hr[stride + p] = 0.5 * dr;
            hi[stride + p] = 0.5 * di;
          }
        }
      }
      if (spectra == 2) {
        // Bit reversal is its own inverse: bin f sits at position BinAt(f).
        s->mirror.resize(bins);
        for (int p = 0; p < bins; ++p) s->mirror[p] = s->fft.BinAt((bins - s->fft.BinAt(p)) % bins);
      }
      s->lineRe.assign(s->lineLen * slotSize, 0.0);
      s->lineIm.assign(s->lineRe.size(), 0.0);
      for (auto& w : s->window) w.assign(bins, 0.0);
      s->slotsRe.assign(static_cast<size_t>(s->parts) * spectra, nullptr);
      s->slotsIm.assign(s->slotsRe.size(), nullptr);
      s->accRe.assign(bins, 0.0);
      s->accIm.assign(bins, 0.0);
    }
    st->capacity = std::max(kDefaultOutputFrames, knownBlockSize);
    for (auto& s : st->store) s.assign(static_cast<size_t>(st->capacity) + kMaxUnit, 0.0);
  } catch (const std::bad_alloc&) {
    delete mState;
    mState = nullptr;
  }
  return 0;
}

void KIT_ConvolutionEngine_Div::Reset()
{
  if (mState) mState->Clear();
}

int KIT_ConvolutionEngine_Div::GetImpulseLength() const { return mState ? mState->length : 0; }

void KIT_ConvolutionEngine_Div::Add(double** in, int n, int nChannels)
{
  State* st = mState;
  if (!st || n <= 0) return;
  st->extLen = st->extPos = 0;  // an oversize block not taken by now is dropped
  nChannels = in ? std::clamp(nChannels, 0, kMaxChannels) : 0;
  double* src[kMaxChannels] = {};
  for (int c = 0; c < nChannels; ++c) src[c] = in[c];

  const bool inPlace = st->count + n > st->capacity;
  int done = 0;
  while (done < n) {
    const int c0 = st->Unit(n - done);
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

int KIT_ConvolutionEngine_Div::Avail(int n) const
{
  const State* st = mState;
  if (!st || n <= 0) return 0;
  if (st->extPos < st->extLen) return std::min(n, st->extLen - st->extPos);
  return std::min(n, st->count);
}

double** KIT_ConvolutionEngine_Div::Get()
{
  State* st = mState;
  for (int c = 0; c < kMaxChannels; ++c) {
    if (!st) mOutPtrs[c] = nullptr;
    else if (st->extPos < st->extLen) mOutPtrs[c] = st->ext[c] ? st->ext[c] + st->extPos : nullptr;
    else mOutPtrs[c] = st->store[c].data() + st->start;
  }
  return mOutPtrs;
}

void KIT_ConvolutionEngine_Div::Advance(int n)
{
  State* st = mState;
  if (!st || n <= 0) return;
  if (st->extPos < st->extLen) {
    st->extPos += std::min(n, st->extLen - st->extPos);
    return;
  }
  n = std::min(n, st->count);
  st->start += n;
  st->count -= n;
  // Emptied: start again at the front, which stays in the cache.
  if (st->count == 0) st->start = 0;
}
