// Where the picture lies in a window of any size, and which picture pixel a window pixel shows. Pure, so both
// platforms and the tests share it.
#pragma once

#include <cstdint>

#include "world/config.h"

struct ViewPlace {
    int x, y, w, h; // the picture's rectangle in the window's pixels
    bool smooth;    // filtered; whole multiples are drawn with hard pixel edges
};

// The picture (pic_w x pic_h) placed centred in a window of out_w x out_h with its aspect kept. A window too
// small for even one whole multiple gets the smooth fit in every mode.
inline ViewPlace view_place(int out_w, int out_h, int pic_w, int pic_h, int32_t mode)
{
    ViewPlace v{0, 0, 0, 0, false};
    if (out_w <= 0 || out_h <= 0 || pic_w <= 0 || pic_h <= 0) return v;
    int whole = out_w / pic_w < out_h / pic_h ? out_w / pic_w : out_h / pic_h;
    bool use_whole = mode == ScaleInteger ? whole >= 1 : mode == ScaleFit ? whole >= 2 : false;
    if (use_whole) {
        v.w = pic_w * whole;
        v.h = pic_h * whole;
    } else if ((int64_t)out_w * pic_h <= (int64_t)out_h * pic_w) {
        v.w = out_w; // the width limits
        v.h = (int)((int64_t)pic_h * out_w / pic_w);
    } else {
        v.h = out_h;
        v.w = (int)((int64_t)pic_w * out_h / pic_h);
    }
    v.x = (out_w - v.w) / 2;
    v.y = (out_h - v.h) / 2;
    v.smooth = !(v.w % pic_w == 0 && v.h % pic_h == 0 && v.w / pic_w == v.h / pic_h);
    return v;
}

// The picture pixel under window pixel (x, y); false on the borders around the picture.
inline bool view_to_picture(const ViewPlace& v, int pic_w, int pic_h, int x, int y, int* px, int* py)
{
    if (v.w <= 0 || v.h <= 0) return false;
    if (x < v.x || y < v.y || x >= v.x + v.w || y >= v.y + v.h) return false;
    *px = (int)((int64_t)(x - v.x) * pic_w / v.w);
    *py = (int)((int64_t)(y - v.y) * pic_h / v.h);
    return true;
}
