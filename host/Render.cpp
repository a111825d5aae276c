#include "Render.h"

#include "AudioFiles.h"
#include "HostError.h"
#include "OutputFormat.h"
#include "PlugInstance.h"
#include "SafeOutput.h"
#include "SampleConverters.h"
#include "ZarquelMeter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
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

// Whether path names the file open as standard input: a regular file
// redirected into it is IN as surely as a named one. A pipe or a socket
// there is no file an output could name.
bool IsStandardInput(const std::string& path)
{
  struct stat in, st;
  return fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode) && stat(path.c_str(), &st) == 0 &&
         in.st_dev == st.st_dev && in.st_ino == st.st_ino;
}

void CheckPaths(const CommandOptions& a)
{
  // Standard input names no file (a file called - is not it), but may be one.
  const bool named = a.in != kStandardInput;
  auto isIn = [&](const std::string& path) { return named ? SameFile(a.in, path) : IsStandardInput(path); };
  if (isIn(a.out)) Fail("OUT is the same file as IN (" + a.out + "); refusing to overwrite the input");
  if (!a.stateOut.empty() &&
      ((named ? SamePath(a.stateOut, a.in) : isIn(a.stateOut)) || SamePath(a.stateOut, a.out)))
    Fail("--state-out " + a.stateOut + " names an audio file of this render");
  RefuseStateAsOutput(a.out, a.stateIn, "--state-in");
}

// The audio through the plug-in: read and written in chunks of many host
// blocks, handed to the plug-in in blocks of the host's quantum. A chunk is a
// whole number of blocks, so the plug-in sees the same blocks whatever the
// chunk size; the chunk's buffer is encoded over in place, block by block,
// so a block's samples take as many bytes in the output as in the input.
RenderReport Stream(Instance& inst, AudioReader& in, AudioWriter& out, int32_t block, sf_count_t chunkFrames,
                    bool quiet)
{
  const SF_INFO& info = in.Info();
  const int ch = info.channels;
  const sf_count_t chunk = std::max<sf_count_t>(block, chunkFrames / block * block);
  const int bytes = in.SampleBytes();
  if (out.SampleBytes() != bytes) Fail("cannot write the format of the input in place");
  // Floats, whatever the samples: the buffer is aligned for every layout.
  std::vector<float> buffer(static_cast<size_t>(chunk) * static_cast<size_t>(ch));
  auto* frames = reinterpret_cast<unsigned char*>(buffer.data());
  std::vector<std::vector<float>> inBufs(static_cast<size_t>(ch),
                                         std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> outBufs(static_cast<size_t>(ch),
                                          std::vector<float>(static_cast<size_t>(block)));
  std::vector<const float*> inPtrs;
  std::vector<float*> inWrite, outPtrs;
  for (int c = 0; c < ch; ++c) {
    inPtrs.push_back(inBufs[static_cast<size_t>(c)].data());
    inWrite.push_back(inBufs[static_cast<size_t>(c)].data());
    outPtrs.push_back(outBufs[static_cast<size_t>(c)].data());
  }
  Progress progress(info.frames, info.samplerate, quiet);
  RenderReport report;
  sf_count_t done = 0;
  for (;;) {
    const sf_count_t n = in.Read(frames, chunk);
    if (n <= 0) break;
    for (sf_count_t start = 0; start < n; start += block) {
      const int32_t m = static_cast<int32_t>(std::min<sf_count_t>(block, n - start));
      unsigned char* at = frames + start * ch * bytes;
      in.Decode(at, m, inWrite.data());
      const int32_t e = inst.R()->RenderAudio(inst.Get(), inPtrs.data(), outPtrs.data(), m);
      if (e != 0) Fail("the plug-in failed to render (" + Describe(e) + ")");
      const double blockPeak = out.Encode(outPtrs.data(), m, at);
      report.peak = std::max(report.peak, blockPeak);
      report.meter = ZarquelChain::MeterStep(report.meter, blockPeak);
    }
    out.Write(frames, n);
    done += n;
    progress.Update(done);
  }
  return report;
}

}  // namespace

RenderReport Render(HostModule& module, const CommandOptions& options)
{
  CommandOptions a = options;
  // Before IN is read: a stream is read whole first.
  CheckPaths(a);
  AudioReader in(a.in);
  const SF_INFO& info = in.Info();
  const std::string inName = InputName(a.in);
  CheckInput(info, inName);
  // A name made from IN's in a container the host does not write (MPEG,
  // Ogg, headerless) would only be refused.
  if (a.defaultOut && !CanWrite(info, a.out)) {
    a.out = DefaultOutPath(a.in, true);
    CheckPaths(a);
  }
  bool narrower = false;
  const SF_INFO outInfo = OutputFormat(info, a.out, &narrower);
  // Raw samples move raw only into the same layout.
  const bool raw = RawSampleBytes(outInfo.format) == in.SampleBytes();
  if (!raw) in.ReadConverted();

  Instance inst(module, EffectTypeFor(module, info.channels), info.samplerate);
  inst.StartSession(a);

  // The state file's place is claimed before the render too, so a bad path
  // costs no render.
  TempFile tmp(a.out);
  std::unique_ptr<TempFile> state;
  if (!a.stateOut.empty()) state = std::make_unique<TempFile>(a.stateOut);
  AudioWriter out(tmp.Fd(), outInfo, a.out, raw, in.Strings());
  RenderReport report = Stream(inst, in, out, a.quantum > 0 ? a.quantum : 32, a.chunkFrames, a.quiet);
  report.format = std::to_string(info.samplerate) + " Hz, " + (info.channels == 1 ? "mono" : "stereo");
  const sf_count_t done = report.frames = out.Written();
  const std::string readError = in.Error();
  const bool shortInput = done < in.Promised() && in.Promised() != SF_COUNT_MAX;
  if (!shortInput && !readError.empty()) Fail("cannot read " + inName + ": " + readError);
  out.Finish();

  // Session state after the render, as the host would save it.
  std::vector<unsigned char> chunk;
  if (state) {
    chunk = inst.SaveState();
    state->Write(chunk.data(), chunk.size());
  }
  // Both or neither; the audio last, so a failure putting either in place
  // leaves the render's main output as it was and the small state file is
  // the one put back.
  TempFile::CommitAll({state.get(), &tmp});

  // Said once the output is in place, so a failure still ends in one line.
  if (shortInput)
    Warn("%s ends %lld frames short of the %lld its header promises%s", inName.c_str(),
         static_cast<long long>(in.Promised() - done), static_cast<long long>(in.Promised()),
         readError.empty() ? "" : (" (" + readError + ")").c_str());
  if (narrower)
    Warn("%s holds fewer bits a sample than %s; its samples are rounded to them", a.out.c_str(),
         inName.c_str());
  if (out.Clipped() > 0)
    Warn("%lld samples clipped at the output format's full scale", static_cast<long long>(out.Clipped()));

  report.stateBytes = chunk.size();
  return report;
}

int RunRender(HostModule& module, const CommandOptions& a)
{
  const RenderReport report = Render(module, a);
  if (!a.quiet) {
    const double db = report.peak > 0.0 ? 20.0 * std::log10(report.peak) : -INFINITY;
    std::printf("Rendered %lld frames of %s (%s, %s) to %s\n", static_cast<long long>(report.frames),
                Printable(InputName(a.in)).c_str(), report.format.c_str(),
                a.bypass ? "bypassed" : "processed", Printable(a.out).c_str());
    std::printf("Peak level: %.6f (%.2f dBFS)\n", report.peak, db);
    std::printf("Final meter value: %.6f (host output meter)\n", report.meter);
    if (!a.stateOut.empty())
      std::printf("State saved to %s (%zu bytes)\n", Printable(a.stateOut).c_str(), report.stateBytes);
  }
  return 0;
}
