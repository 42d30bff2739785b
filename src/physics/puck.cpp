// Puck motion, bounces and goals.
#include "physics/puck.h"

void puck_init(Puck& puck)
{
    puck.x = 100.0;
    puck.y = 100.0;
    puck.vx = 0.1;
    puck.vy = 0.9;
    puck.sound_event = 0;
    puck.last_holder = -1;
    puck.last_toucher = -1;
}

void puck_drop(Puck& puck)
{
    int r = random15();
    puck.x = 1028.0;
    puck.y = 512.0;
    puck.vx = 0.0;
    puck.vy = ((double)r / 32767 - 0.5) * 0.4;
    puck.last_holder = -1;
    puck.last_toucher = -1;
}

void puck_step(Puck& puck)
{
    (void)puck;
}
