// The kit's containers: an owning pointer list, typed and byte buffers with an
// allocation granularity, and a growable string. Thin wrappers over the
// standard library.
//
// Threading: none of these is thread-safe; the owner serialises access (the
// plug-in lock or the owning thread). Resizing allocates, so it belongs to the
// set-up paths, never the audio thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// Owns its items: emptying or destroying the list deletes them, last first.
template <class T>
class KIT_PtrList {
public:
  KIT_PtrList() = default;
  KIT_PtrList(const KIT_PtrList&) = delete;
  KIT_PtrList& operator=(const KIT_PtrList&) = delete;
  ~KIT_PtrList() { DeleteAll(); }

  T* Add(T* item)
  {
    mItems.push_back(item);
    return item;
  }
  T* Insert(int idx, T* item)
  {
    if (idx < 0) idx = 0;
    if (idx > GetSize()) idx = GetSize();
    mItems.insert(mItems.begin() + idx, item);
    return item;
  }
  // Null for an index outside the list.
  T* Get(int idx) const { return (idx >= 0 && idx < GetSize()) ? mItems[static_cast<size_t>(idx)] : nullptr; }
  int GetSize() const { return static_cast<int>(mItems.size()); }
  int Find(const T* item) const
  {
    for (int i = 0; i < GetSize(); ++i)
      if (mItems[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
  // Deletes the item and closes the gap.
  void Delete(int idx)
  {
    if (idx < 0 || idx >= GetSize()) return;
    T* item = mItems[static_cast<size_t>(idx)];
    mItems.erase(mItems.begin() + idx);
    delete item;
  }
  void DeleteAll()
  {
    while (!mItems.empty()) {
      T* item = mItems.back();
      mItems.pop_back();
      delete item;
    }
  }

private:
  std::vector<T*> mItems;
};

// Growable array of T. The granularity is the allocation step in bytes: the
// capacity grows in whole multiples of it, so small resizes do not reallocate.
template <class T>
class KIT_TypedBuf {
public:
  explicit KIT_TypedBuf(size_t granularityBytes = 4096)
    : mGranularity(granularityBytes ? granularityBytes : 1)
  {
  }

  // New elements are value-initialised (zero for arithmetic types).
  void Resize(int n)
  {
    const size_t want = n > 0 ? static_cast<size_t>(n) : 0;
    if (want > mData.capacity()) {
      const size_t bytes = want * sizeof(T);
      const size_t rounded = (bytes + mGranularity - 1) / mGranularity * mGranularity;
      mData.reserve(rounded / sizeof(T) > want ? rounded / sizeof(T) : want);
    }
    mData.resize(want);
  }
  T* Get() { return mData.empty() ? nullptr : mData.data(); }
  const T* Get() const { return mData.empty() ? nullptr : mData.data(); }
  int GetSize() const { return static_cast<int>(mData.size()); }
  T& operator[](size_t i) { return mData[i]; }
  const T& operator[](size_t i) const { return mData[i]; }
  void Fill(const T& v)
  {
    for (auto& x : mData) x = v;
  }

private:
  size_t mGranularity;
  std::vector<T> mData;
};

// Growable raw byte buffer.
class KIT_HeapBuf {
public:
  explicit KIT_HeapBuf(size_t granularityBytes = 4096) : mBuf(granularityBytes) {}
  void Resize(int n) { mBuf.Resize(n); }
  unsigned char* Get() { return mBuf.Get(); }
  const unsigned char* Get() const { return mBuf.Get(); }
  int GetSize() const { return mBuf.GetSize(); }

private:
  KIT_TypedBuf<unsigned char> mBuf;
};

class KIT_String {
public:
  explicit KIT_String(const char* s = "") { Set(s); }
  void Set(const char* s) { mText.assign(s ? s : ""); }
  void Append(const char* s)
  {
    if (s) mText.append(s);
  }
  const char* Get() const { return mText.c_str(); }
  int GetLength() const { return static_cast<int>(mText.size()); }

private:
  std::string mText;
};

// Bounded, always terminated copy of a C text into a fixed array; truncates.
// Null src gives the empty text.
inline void KIT_CopyText(char* dst, size_t dstSize, const char* src)
{
  if (!dst || dstSize == 0) return;
  size_t n = 0;
  if (src)
    while (n + 1 < dstSize && src[n]) ++n;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

template <size_t N>
inline void KIT_CopyText(char (&dst)[N], const char* src)
{
  KIT_CopyText(dst, N, src);
}
