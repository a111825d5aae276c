// Storage of the kit's impulse buffer (see KIT_ImpulseBuffer.h).
#include "KIT_ImpulseBuffer.h"

#include <algorithm>
#include <new>

KIT_ImpulseBuffer::~KIT_ImpulseBuffer() { Free(); }

void KIT_ImpulseBuffer::Free()
{
  delete[] mSamples;
  mSamples = nullptr;
  mLength = 0;
}

void KIT_ImpulseBuffer::SetNumChannels(int nChannels)
{
  nChannels = std::clamp(nChannels, 1, kMaxChannels);
  if (nChannels == mNumChannels) return;
  if (mLength == 0) {
    mNumChannels = nChannels;
    return;
  }
  double* grown = new (std::nothrow) double[static_cast<size_t>(nChannels) * mLength]();
  if (grown) {
    const int keep = std::min(nChannels, mNumChannels);
    // Channels are stored one after another, so copying the first keep * mLength doubles keeps
    // whole channels. Shrinking drops the last channels; growing leaves the new ones zero from the
    // value-initialised allocation.
    std::copy(mSamples, mSamples + static_cast<size_t>(keep) * mLength, grown);
  }
  // Saved because Free() zeroes mLength. If the allocation failed, the buffer ends empty with the
  // new channel count.
  const int length = mLength;
  Free();
  mNumChannels = nChannels;
  if (grown) {
    mSamples = grown;
    mLength = length;
  }
}

int KIT_ImpulseBuffer::SetLength(int length)
{
  Free();
  // Free() has already run, so a rejected length leaves the buffer empty rather than unchanged.
  if (length <= 0 || length > kMaxLength) return 0;
  mSamples = new (std::nothrow) double[static_cast<size_t>(mNumChannels) * length]();
  if (mSamples) mLength = length;
  return mLength;
}

double* KIT_ImpulseBuffer::GetChannel(int channel)
{
  if (channel < 0 || channel >= mNumChannels || mLength == 0) return nullptr;
  return mSamples + static_cast<size_t>(channel) * mLength;
}

const double* KIT_ImpulseBuffer::GetChannel(int channel) const
{
  // Reuses the non-const lookup, which only computes a pointer and writes nothing.
  return const_cast<KIT_ImpulseBuffer*>(this)->GetChannel(channel);
}
