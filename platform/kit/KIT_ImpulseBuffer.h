// The kit's impulse buffer: one or more channels of double samples with a
// sample rate, filled by the caller and handed to a convolution engine.
//
//   KIT_ImpulseBuffer ir;                 // 44100 Hz, one channel, no samples
//   ir.SetNumChannels(1);
//   int n = ir.SetLength(557);            // 0 when the storage cannot be had
//   double* s = ir.GetChannel(0);         // n samples, all 0.0 until written
//   for (int i = 0; i < n; ++i) s[i] = ...;
//
// Threading: a plain object with no lock. SetNumChannels and SetLength
// allocate and belong to set-up code (never the audio thread); the caller
// keeps set-up and use apart. Nothing throws: a failed allocation leaves an
// empty buffer.
#pragma once

class KIT_ImpulseBuffer {
public:
  static constexpr int kMaxChannels = 8;
  // Longest impulse accepted: 2^24 samples (about six minutes at 44100 Hz).
  static constexpr int kMaxLength = 1 << 24;

  KIT_ImpulseBuffer() = default;
  ~KIT_ImpulseBuffer();
  KIT_ImpulseBuffer(const KIT_ImpulseBuffer&) = delete;
  KIT_ImpulseBuffer& operator=(const KIT_ImpulseBuffer&) = delete;

  // 1..kMaxChannels (clamped). Keeps the length if the new storage can be had,
  // with existing channels' samples kept and new channels zeroed; otherwise the
  // buffer ends empty (length 0).
  void SetNumChannels(int nChannels);
  int GetNumChannels() const { return mNumChannels; }

  // Sets every channel to `length` samples, all 0.0, and returns the length
  // actually set: 0 for a length <= 0, above kMaxLength, or when the storage
  // cannot be allocated (the old storage is freed in every case).
  int SetLength(int length);
  int GetLength() const { return mLength; }

  // The samples of one channel, GetLength() of them; null when the channel
  // does not exist or the buffer is empty.
  double* GetChannel(int channel);
  const double* GetChannel(int channel) const;

  double GetSampleRate() const { return mSampleRate; }
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }

private:
  void Free();

  double mSampleRate = 44100.0;
  int mNumChannels = 1;
  int mLength = 0;
  double* mSamples = nullptr;  // mNumChannels * mLength, channel after channel
};
