// zq_sndcopy IN OUT: copies an audio file into the same format through
// libsndfile's float interface in large chunks, as zarquel-host reads and
// writes, with nothing in between: the floor under any render of the file.
#include <sndfile.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: zq_sndcopy IN OUT\n");
    return 2;
  }
  SF_INFO info{};
  SNDFILE* in = sf_open(argv[1], SFM_READ, &info);
  if (!in) {
    std::fprintf(stderr, "zq_sndcopy: %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  SF_INFO outInfo = info;
  SNDFILE* out = sf_open(argv[2], SFM_WRITE, &outInfo);
  if (!out) {
    std::fprintf(stderr, "zq_sndcopy: %s: %s\n", argv[2], sf_strerror(nullptr));
    sf_close(in);
    return 1;
  }
  constexpr sf_count_t kChunk = 65536;
  std::vector<float> buf(static_cast<size_t>(kChunk * info.channels));
  int rc = 0;
  for (sf_count_t n; (n = sf_readf_float(in, buf.data(), kChunk)) > 0;)
    if (sf_writef_float(out, buf.data(), n) != n) {
      std::fprintf(stderr, "zq_sndcopy: %s: %s\n", argv[2], sf_strerror(out));
      rc = 1;
      break;
    }
  sf_close(in);
  if (sf_close(out) != 0) rc = 1;
  return rc;
}
