// Rink geometry: the open rectangles of the goal frames, scoring zones, goal boxes and goal areas.
#pragma once

#include "world/world.h"

struct RinkRect {
    double x0, x1, y0, y1;
};

// Open: strict comparisons on both ends.
inline bool rect_contains(const RinkRect& r, double x, double y)
{
    return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1;
}

enum class Reflect { X, Y };

struct FrameBar {
    RinkRect rect;
    Reflect reflect;
};

// A goal box band that skaters bounce off: the coordinate is snapped to `edge`.
struct BoxBand {
    RinkRect rect;
    Reflect reflect;
    double edge;
};

constexpr RinkRect LeftScoringZone{50, 90, 432, 598};
constexpr RinkRect RightScoringZone{1960, 1996, 432, 598};

// back, top, bottom, top tip, bottom tip
constexpr FrameBar LeftFrame[5] = {
    {{48, 56, 426, 604}, Reflect::X},  {{48, 106, 426, 434}, Reflect::Y}, {{48, 106, 596, 604}, Reflect::Y},
    {{98, 106, 426, 434}, Reflect::X}, {{98, 106, 596, 604}, Reflect::X},
};
constexpr FrameBar RightFrame[5] = {
    {{1996, 2004, 426, 604}, Reflect::X}, {{1946, 2004, 426, 434}, Reflect::Y}, {{1946, 2004, 596, 604}, Reflect::Y},
    {{1946, 1954, 426, 434}, Reflect::X}, {{1946, 1954, 596, 604}, Reflect::X},
};

// In test order: left back, left front, left top, left bottom, right front, right back, right top, right bottom.
constexpr BoxBand GoalBoxBands[8] = {
    {{30, 35, 405, 620}, Reflect::X, 30},       {{115, 120, 405, 620}, Reflect::X, 120},
    {{30, 120, 405, 410}, Reflect::Y, 405},     {{30, 120, 615, 620}, Reflect::Y, 620},
    {{1928, 1933, 405, 620}, Reflect::X, 1928}, {{2013, 2018, 405, 620}, Reflect::X, 2018},
    {{1928, 2018, 405, 410}, Reflect::Y, 405},  {{1928, 2018, 615, 620}, Reflect::Y, 620},
};

constexpr RinkRect LeftGoalArea{40, 105, 425, 605};
constexpr RinkRect RightGoalArea{1945, 2003, 425, 605};

inline bool in_goal_area(double x, double y)
{
    return rect_contains(LeftGoalArea, x, y) || rect_contains(RightGoalArea, x, y);
}

// Puck limits and boards for skaters.
constexpr double PuckMinX = 5, PuckMaxX = 2044, PuckMinY = 5, PuckMaxY = 1016;
constexpr double BoardMinX = 20, BoardMaxX = 2028, BoardMinY = 20, BoardMaxY = 1004;

// One side of the rink's outer band: on `axis`, beyond `limit` toward the low or the high end.
struct Wall {
    Reflect axis;
    bool high;
    double limit;
};
inline bool beyond(const Wall& wall, double at)
{
    return wall.high ? at > wall.limit : at < wall.limit;
}
// In test order, left, right, top, bottom; each test sees what the ones before left.
constexpr Wall PuckWalls[4] = {
    {Reflect::X, false, PuckMinX},
    {Reflect::X, true, PuckMaxX},
    {Reflect::Y, false, PuckMinY},
    {Reflect::Y, true, PuckMaxY},
};
constexpr Wall Boards[4] = {
    {Reflect::X, false, BoardMinX},
    {Reflect::X, true, BoardMaxX},
    {Reflect::Y, false, BoardMinY},
    {Reflect::Y, true, BoardMaxY},
};
