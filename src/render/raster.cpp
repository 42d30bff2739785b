// The span rasteriser (edge tables, masked affine texture fill, half-strength blend) and the line drawer.
#include "render/raster.h"

#include <cmath>

#include "render/framebuffer.h"

PolygonVertices g_polygon;
SpanTables g_spans;

namespace {

// Rows further above the destination than this are jumped over instead of stepped through, so a wild
// vertex cannot stall the frame; every realistic edge is stepped row by row.
constexpr double MaxSteppedRows = SpanRows;
// Integer conversions of values that may lie far outside any image stay within this range.
constexpr double CoordinateLimit = 1e9;
// Lines longer than this many pixels are garbage from a corrupt position and are not drawn.
constexpr float MaxLineSteps = 65536.0f;
// Slack for the rounding of a span's accumulated texture coordinates when proving they stay inside.
constexpr double TexelMargin = 1.0 / 1024.0;
constexpr int MaxTextureShift = 12;
// Spans up to this long keep the accumulated rounding well inside the margin.
constexpr int MaxProvenSpan = 1 << 20;
constexpr uint32_t HalfChannels = 0x7F7F7F;
constexpr uint32_t LineColour = 0x000000;

int trunc_clamped(double value)
{
    if (!(value > -CoordinateLimit)) return (int)-CoordinateLimit;
    if (value > CoordinateLimit) return (int)CoordinateLimit;
    return (int)value;
}

bool finite_end(const EdgeEnd& e)
{
    return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.u) && std::isfinite(e.v);
}

// Texel coordinate kept inside 0 … last; equal to trunc(a) wherever that is already inside.
int texel_clamped(double a, int last)
{
    if (!(a >= 0.0)) return 0;
    if (a >= last) return last;
    return (int)a;
}

struct SpanDest {
    uint32_t* pixels;
    int width; // also the row stride
    int rows;  // rows that may be drawn, at most SpanRows
};

template <bool Blend> inline void put_texel(uint32_t& dst, uint32_t texel)
{
    if constexpr (Blend)
        dst = ((dst >> 1) & HalfChannels) + ((texel >> 1) & HalfChannels);
    else
        dst = texel;
}

// Stepping happens before sampling, so the first pixel samples at uL + du.
template <bool Blend>
void span_inside(uint32_t* row, int xs, int xe, double u, double v, float du, float dv, const uint32_t* texture,
                 const uint32_t* mask, int shift)
{
    for (int c = xs; c < xe; c++) {
        u += du;
        v += dv;
        int t = ((int)v << shift) + (int)u;
        if (mask[t] & 1) put_texel<Blend>(row[c], texture[t]);
    }
}

// The same for slivers whose last steps would leave the image: the texel is held at the image border.
template <bool Blend>
void span_clamped(uint32_t* row, int xs, int xe, double u, double v, float du, float dv, const uint32_t* texture,
                  const uint32_t* mask, int shift)
{
    const int last = (1 << shift) - 1;
    for (int c = xs; c < xe; c++) {
        u += du;
        v += dv;
        int t = (texel_clamped(v, last) << shift) + texel_clamped(u, last);
        if (mask[t] & 1) put_texel<Blend>(row[c], texture[t]);
    }
}

// Whether every sample u + k·du, k = 1 … count, truncates into 0 … size − 1. Repeated addition of one step
// is monotone, so the samples lie between the first and the last, and the last differs from
// u + count·du by far less than the margin.
bool samples_inside(double u, float du, int count, int size)
{
    double first = u + du;
    double last = u + (double)count * du;
    double lo = first < last ? first : last;
    double hi = first < last ? last : first;
    return count <= MaxProvenSpan && lo >= TexelMargin && hi <= size - TexelMargin;
}

template <bool Blend>
void raster_polygon(const SpanDest& dest, int n, const uint32_t* texture, const uint32_t* mask, int shift)
{
    if (n < 1 || n > MaxPolygonVertices || !dest.pixels || dest.width <= 0 || dest.rows <= 0) return;
    if (shift < 0 || shift > MaxTextureShift) return;

    const float width = (float)dest.width;
    g_spans.span_top = dest.rows;
    g_spans.span_bottom = 0;
    for (int r = 0; r < dest.rows; r++) {
        g_spans.left_x[r] = width;
        g_spans.right_x[r] = 0.0f;
    }

    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        EdgeEnd a = {g_polygon.x[i], g_polygon.y[i], g_polygon.u[i], g_polygon.v[i]};
        EdgeEnd b = {g_polygon.x[j], g_polygon.y[j], g_polygon.u[j], g_polygon.v[j]};
        walk_edge(a, b, (float)dest.rows);
    }

    int top = g_spans.span_top < 0 ? 0 : g_spans.span_top;
    int bottom = g_spans.span_bottom > dest.rows ? dest.rows : g_spans.span_bottom;
    const int size = 1 << shift;

    for (int r = top; r < bottom; r++) {
        float L = g_spans.left_x[r], uL = g_spans.left_u[r], vL = g_spans.left_v[r];
        float R = g_spans.right_x[r], uR = g_spans.right_u[r], vR = g_spans.right_v[r];
        // Written as !(R > L) so that a row holding NaN is skipped as well.
        if (!(R > L)) continue;
        if (L < 0.0f) {
            float f = -L / (R - L);
            uL += (uR - uL) * f;
            vL += (vR - vL) * f;
            L = 0.0f;
        }
        if (!(R > L)) continue;
        if (R > width) {
            float f = (R - width) / (R - L);
            uR -= (uR - uL) * f;
            vR -= (vR - vL) * f;
            R = width;
        }
        if (!(R > L)) continue;
        float du = (uR - uL) / (R - L);
        float dv = (vR - vL) / (R - L);
        int xs = (int)L;
        int xe = (int)R;
        if (xs >= xe) continue;

        uint32_t* row = dest.pixels + (size_t)r * dest.width;
        int count = xe - xs;
        if (samples_inside(uL, du, count, size) && samples_inside(vL, dv, count, size))
            span_inside<Blend>(row, xs, xe, uL, vL, du, dv, texture, mask, shift);
        else
            span_clamped<Blend>(row, xs, xe, uL, vL, du, dv, texture, mask, shift);
    }
}

} // namespace

void walk_edge(const EdgeEnd& first, const EdgeEnd& second, float row_limit)
{
    if (first.y == second.y) return;
    if (!finite_end(first) || !finite_end(second)) return;

    // Downward edges are the polygon's left side, upward ones its right side.
    const bool down = second.y > first.y;
    const EdgeEnd& s = down ? first : second;
    const EdgeEnd& e = down ? second : first;
    float* table_x = down ? g_spans.left_x : g_spans.right_x;
    float* table_u = down ? g_spans.left_u : g_spans.right_u;
    float* table_v = down ? g_spans.left_v : g_spans.right_v;

    const float h = e.y - s.y;
    const float dx = (e.x - s.x) / h;
    const float du = (e.u - s.u) / h;
    const float dv = (e.v - s.v) / h;

    // The tables end at SpanRows whatever the caller's limit; every stored row is below ye.
    float ye = e.y;
    if (ye > row_limit) ye = row_limit;
    if (ye > (float)SpanRows) ye = (float)SpanRows;

    int first_row = trunc_clamped(s.y);
    if (first_row < g_spans.span_top) g_spans.span_top = first_row;

    double y = s.y, x = s.x, u = s.u, v = s.v;
    if (y < -MaxSteppedRows) {
        // The first k with y + k > −1, the first step that can land on row 0 or below it.
        double k = std::floor(-1.0 - y) + 1.0;
        y += k;
        x += k * dx;
        u += k * du;
        v += k * dv;
    }
    while (y < ye) {
        int row = (int)y;
        if (row >= 0) {
            table_x[row] = (float)x;
            table_u[row] = (float)u;
            table_v[row] = (float)v;
        }
        y += 1.0;
        x += dx;
        u += du;
        v += dv;
    }

    int end_row = trunc_clamped(y);
    if (end_row > g_spans.span_bottom) g_spans.span_bottom = end_row;
}

void fill_polygon(int n, const uint32_t* texture, const uint32_t* mask, int texture_shift)
{
    int rows = g_fb.height < SpanRows ? g_fb.height : SpanRows;
    raster_polygon<false>({g_fb.pixels, g_fb.width, rows}, n, texture, mask, texture_shift);
}

void blend_polygon(int n, const uint32_t* texture, const uint32_t* mask, int texture_shift)
{
    raster_polygon<true>({g_field_canvas, FieldWidth, FieldHeight}, n, texture, mask, texture_shift);
}

void draw_line(float x0, float y0, float x1, float y1)
{
    float dx = x1 - x0;
    float dy = y1 - y0;
    float n = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    if (n < 1.0f) n = 1.0f;
    // Also refuses NaN and infinite ends, which would never finish.
    if (!(n <= MaxLineSteps)) return;
    float sx = dx / n;
    float sy = dy / n;
    double x = x0, y = y0, left = n;
    while (left > 0.0) {
        put_pixel(trunc_clamped(x), trunc_clamped(y), LineColour);
        x += sx;
        y += sy;
        left -= 1.0;
    }
}
