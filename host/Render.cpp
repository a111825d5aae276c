#include "Render.h"

#include "AudioFiles.h"
#include "HostError.h"
#include "PlugInstance.h"
#include "SafeOutput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

class Progress {
public:
  Progress(sf_count_t total, int rate, bool quiet)
    : mTotal(total), mShow(!quiet && isatty(STDERR_FILENO) && total > static_cast<sf_count_t>(rate) * 20)
  {
  }
  // An error message after a half-drawn bar starts on a line of its own.
  ~Progress() { Done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(sf_count_t done)
  {
    if (!mShow || mTotal <= 0) return;
    const int pct = static_cast<int>(100 * done / mTotal);
    if (pct == mLast) return;
    mLast = pct;
    const int width = 40, filled = pct * width / 100;
    SetProgressLineOpen(true);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled,
                 "========================================", width - filled, "", pct);
    std::fflush(stderr);
  }
  void Done()
  {
    if (mShow && mLast >= 0) std::fprintf(stderr, "\n");
    mLast = -1;
    SetProgressLineOpen(false);
  }

private:
  sf_count_t mTotal;
  bool mShow;
  int mLast = -1;
};

void CheckInput(const SF_INFO& info, const std::string& in)
{
  if (info.channels != 1 && info.channels != 2)
    Fail(in + " has " + std::to_string(info.channels) +
         " channels; supported: 1 (mono, effect type 'CEN1') or 2 (stereo, 'CEN2')");
  if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
    Fail(in + " has a sample rate of " + std::to_string(info.samplerate) +
         " Hz; supported: " + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz");
}

void CheckPaths(const RenderArgs& a)
{
  if (SameFile(a.in, a.out))
    Fail("OUT is the same file as IN (" + a.out + "); refusing to overwrite the input");
  if (!a.stateOut.empty() && (SamePath(a.stateOut, a.in) || SamePath(a.stateOut, a.out)))
    Fail("--state-out " + a.stateOut + " names an audio file of this render");
}

struct Levels {
  double peak = 0.0;   // of what is written: after clipping to an integer format's range
  double meter = 0.0;  // the host's output meter: quick attack, slow release, once per block
};

// The audio through the plug-in in blocks of the host's quantum.
Levels Stream(Instance& inst, AudioReader& in, AudioWriter& out, int32_t block, bool quiet)
{
  const SF_INFO& info = in.Info();
  const int ch = info.channels;
  std::vector<float> interleaved(static_cast<size_t>(block) * static_cast<size_t>(ch));
  std::vector<std::vector<float>> inBufs(static_cast<size_t>(ch),
                                         std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> outBufs(static_cast<size_t>(ch),
                                          std::vector<float>(static_cast<size_t>(block)));
  std::vector<const float*> inPtrs;
  std::vector<float*> outPtrs;
  for (int c = 0; c < ch; ++c) {
    inPtrs.push_back(inBufs[static_cast<size_t>(c)].data());
    outPtrs.push_back(outBufs[static_cast<size_t>(c)].data());
  }
  Progress progress(info.frames, info.samplerate, quiet);
  Levels levels;
  sf_count_t done = 0;
  for (;;) {
    const sf_count_t n = in.Read(interleaved.data(), block);
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n; ++i)
      for (int c = 0; c < ch; ++c)
        inBufs[static_cast<size_t>(c)][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * ch + c)];
    const int32_t e =
        inst.R()->RenderAudio(inst.Get(), inPtrs.data(), outPtrs.data(), static_cast<int32_t>(n));
    if (e != 0) Fail("the plug-in failed to render (" + Describe(e) + ")");
    const double blockPeak = out.Encode(outPtrs.data(), static_cast<int>(n), interleaved.data());
    levels.peak = std::max(levels.peak, blockPeak);
    const double k = levels.meter > blockPeak ? 0.05 : 0.6;
    levels.meter = (1.0 - k) * levels.meter + k * blockPeak;
    out.Write(interleaved.data(), n);
    done += n;
    progress.Update(done);
  }
  return levels;
}

}  // namespace

int RunRender(HostModule& module, const RenderArgs& a)
{
  AudioReader in(a.in);
  const SF_INFO& info = in.Info();
  CheckInput(info, a.in);
  CheckPaths(a);
  SF_INFO outInfo{};
  outInfo.samplerate = info.samplerate;
  outInfo.channels = info.channels;
  outInfo.format = info.format;
  if (!sf_format_check(&outInfo)) Fail("cannot write the format of " + a.in);

  Instance inst(module, EffectTypeFor(module, info.channels), info.samplerate);
  // Session state first, then automation on top of it.
  if (!a.stateIn.empty()) inst.RestoreState(a.stateIn);
  std::vector<Setting> settings;
  for (const std::string& s : a.sets) settings.push_back(inst.ParseSetting(s));
  inst.Apply(settings);
  if (a.bypass) inst.SetBypass();

  // The state file's place is claimed before the render too, so a bad path
  // costs no render.
  TempFile tmp(a.out);
  std::unique_ptr<TempFile> state;
  if (!a.stateOut.empty()) state = std::make_unique<TempFile>(a.stateOut);
  AudioWriter out(tmp.Fd(), outInfo, a.out);
  const Levels levels = Stream(inst, in, out, a.quantum > 0 ? a.quantum : 32, a.quiet);
  const sf_count_t done = out.Written();
  const std::string readError = in.Error();
  if (done < in.Promised() && in.Promised() != SF_COUNT_MAX)
    Warn("%s ends %lld frames short of the %lld its header promises%s", a.in.c_str(),
         static_cast<long long>(in.Promised() - done), static_cast<long long>(in.Promised()),
         readError.empty() ? "" : (" (" + readError + ")").c_str());
  else if (!readError.empty()) Fail("cannot read " + a.in + ": " + readError);
  out.Finish(tmp.Path());
  if (out.Clipped() > 0)
    Warn("%lld samples clipped at the output format's full scale", static_cast<long long>(out.Clipped()));

  // Session state after the render, as the host would save it.
  std::vector<unsigned char> chunk;
  if (state) {
    chunk = inst.SaveState();
    const ssize_t w = write(state->Fd(), chunk.data(), chunk.size());
    if (w != static_cast<ssize_t>(chunk.size()))
      Fail("cannot write " + a.stateOut + ": " + (w < 0 ? std::strerror(errno) : "the disk is full"));
  }
  tmp.Commit();
  if (state) state->Commit();

  if (!a.quiet) {
    const double db = levels.peak > 0.0 ? 20.0 * std::log10(levels.peak) : -INFINITY;
    std::printf("Rendered %lld frames of %s (%d Hz, %s, %s) to %s\n", static_cast<long long>(done),
                a.in.c_str(), info.samplerate, info.channels == 1 ? "mono" : "stereo",
                a.bypass ? "bypassed" : "processed", a.out.c_str());
    std::printf("Peak level: %.6f (%.2f dBFS)\n", levels.peak, db);
    std::printf("Final meter value: %.6f (host output meter)\n", levels.meter);
    if (state) std::printf("State saved to %s (%zu bytes)\n", a.stateOut.c_str(), chunk.size());
  }
  return 0;
}
