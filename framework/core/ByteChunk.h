// A growable byte buffer for serialized state. Values are appended as their
// raw native-order bytes and read back from a position that advances.
//
// Threading: none; its owner uses it on one thread. Growing allocates, so
// chunks are built on the host's main thread, never the audio thread.
#pragma once

#include "KIT_Containers.h"

#include <cstring>
#include <type_traits>

class ByteChunk {
public:
  explicit ByteChunk(size_t granularity = 4096) : mBytes(granularity) {}

  int GetSize() const { return mBytes.GetSize(); }
  unsigned char* GetData() { return mBytes.Get(); }
  const unsigned char* GetData() const { return mBytes.Get(); }
  void SetSize(int n) { mBytes.Resize(n); }

  template <class T>
  int AppendValue(const T& value)
  {
    static_assert(std::is_trivially_copyable<T>::value, "raw bytes only");
    const int pos = GetSize();
    SetSize(pos + static_cast<int>(sizeof(T)));
    std::memcpy(GetData() + pos, &value, sizeof(T));
    return GetSize();
  }

  // Copies sizeof(T) bytes at pos into value and gives pos + sizeof(T); gives
  // -1 and leaves value untouched when the bytes are not all there.
  template <class T>
  int ReadValue(T* value, int pos) const
  {
    static_assert(std::is_trivially_copyable<T>::value, "raw bytes only");
    const int n = static_cast<int>(sizeof(T));
    if (pos < 0 || pos > GetSize() - n) return -1;
    std::memcpy(value, GetData() + pos, sizeof(T));
    return pos + n;
  }

private:
  KIT_HeapBuf mBytes;
};
