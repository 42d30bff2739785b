// Match flow: the frame timer, the host's millisecond tick, the period clock, phases and faceoffs.
#pragma once

struct FaceoffSpot {
    int x, y;
};
// Indexed by position_code.
extern const FaceoffSpot FaceoffSpots[16];

void frame_timer_update();
void match_init();
void faceoff_place();
void match_tick();
