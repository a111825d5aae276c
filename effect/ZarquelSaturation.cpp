// The portable saturation kernel and the choice between kernels (see
// ZarquelSaturation.h). The portable kernel runs two lanes: SSE2 on x86-64,
// which every such processor has, plain code elsewhere.
#include "ZarquelSaturation.h"

#include "ZarquelSaturationKernel.h"

// Defined in ZarquelSaturationAvx2.cpp and ZarquelSaturationAvx512.cpp,
// each built for its instruction set.
namespace ZarquelSaturationAvx2 {
double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive);
void Tanh(const double* in, double* out, int n);
}  // namespace ZarquelSaturationAvx2
namespace ZarquelSaturationAvx512 {
double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive);
void Tanh(const double* in, double* out, int n);
}  // namespace ZarquelSaturationAvx512

namespace ZarquelSaturation {

using KitSimd::EPath;

namespace {

void TanhPortable(const double* in, double* out, int n) { TanhBody<V2, TanhPasses>(in, out, n); }

double ShapePortable(const double* inL, const double* inR, double* outL, double* outR, int n, double drive)
{
  return ShapeBody<V2, TanhPasses>(inL, inR, outL, outR, n, drive);
}

}  // namespace

void Tanh(const double* in, double* out, int n, EPath path)
{
  KIT_SIMD_FOR(path, TanhPortable, ZarquelSaturationAvx2::Tanh, ZarquelSaturationAvx512::Tanh)(in, out, n);
}

double Shape(const double* inL, const double* inR, double* outL, double* outR, int n, double drive,
             EPath path)
{
  return KIT_SIMD_FOR(path, ShapePortable, ZarquelSaturationAvx2::Shape, ZarquelSaturationAvx512::Shape)(
      inL, inR, outL, outR, n, drive);
}

}  // namespace ZarquelSaturation
