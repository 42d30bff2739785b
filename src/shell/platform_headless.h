// Controls of the headless platform: scripted events, an exact clock, the presented picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/platform.h"

// The counter runs in microseconds and moves only when told to.
constexpr int64_t HeadlessFrequency = 1000000;
void headless_advance_us(int64_t us);
void headless_advance_ms(int64_t ms);

void headless_push_event(const WindowEvent& event);

// The picture as the window would show it after the last present (upside down while flipped).
const std::vector<uint32_t>& headless_shown();
int headless_width();
int headless_height();
bool headless_surface_flipped();
bool headless_window_is_open();
// The scale mode the window was opened with.
int32_t headless_window_scale();
bool headless_cursor_visible();
int headless_present_count();
// False makes a present only count, leaving the shown picture as it was; true again copies as usual.
void headless_set_present_copies(bool copies);

// Every sound started, in order.
const std::vector<std::string>& headless_sounds();
void headless_reset();
