// The rasteriser's plain C++ loops: the lanes' stepping, closed-form texel indices and column ends. Every other
// path gives their bits.
#include "render/raster_internal.h"

namespace raster_detail {

void step_portable(LaneState& s, int steps, int shift, int32_t* index)
{
    for (int k = 0; k < steps; k++) {
        for (int i = 0; i < Lanes; i++) {
            s.u[i] += s.du[i];
            s.v[i] += s.dv[i];
            index[k * Lanes + i] = ((int)s.v[i] << shift) + (int)s.u[i];
        }
    }
}

void index_portable(double u, double v, double du, double dv, int k, int n, int shift, int32_t* index)
{
    for (int j = 0; j < n; j++) {
        double kk = (double)(k + j);
        index[j] = ((int)(v + kk * dv) << shift) + (int)(u + kk * du);
    }
}

void column_ends_portable(double u, double du, double per, int first, int step, int n, int lo, int hi, int* ends)
{
    for (int i = 0; i < n; i++) {
        const int col = first + i * step;
        ends[i] = boundary(u, du, per, step > 0 ? (double)col + 1.0 : (double)col, lo, hi);
    }
}

} // namespace raster_detail
