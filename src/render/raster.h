// The textured, masked polygon rasteriser and the line drawer.
#pragma once

#include <cstdint>

constexpr int MaxPolygonVertices = 8;
constexpr int SpanRows = 4096;

struct PolygonVertices {
    float x[MaxPolygonVertices];
    float y[MaxPolygonVertices];
    float u[MaxPolygonVertices];
    float v[MaxPolygonVertices];
};

struct SpanTables {
    float left_x[SpanRows], left_u[SpanRows], left_v[SpanRows];
    float right_x[SpanRows], right_u[SpanRows], right_v[SpanRows];
    int span_top;
    int span_bottom;
};

extern PolygonVertices g_polygon;
extern SpanTables g_spans;

struct EdgeEnd {
    float x, y, u, v;
};

// The span loops: plain C++, or rows stepped side by side in vector registers. All give the same pixels.
enum class RasterPath { Portable, Sse2, Avx2 };
RasterPath raster_path();
// False, leaving the path alone, when this processor lacks it.
bool raster_set_path(RasterPath path);

void walk_edge(const EdgeEnd& first, const EdgeEnd& second, float row_limit);
// Draws the first n vertices of g_polygon into the frame.
void fill_polygon(int n, const uint32_t* texture, const uint32_t* mask, int texture_shift);
// The same into the rink canvas, at half strength.
void blend_polygon(int n, const uint32_t* texture, const uint32_t* mask, int texture_shift);
// Black pixels from (x0, y0) toward (x1, y1).
void draw_line(float x0, float y0, float x1, float y1);
