// Power-ups lying on the ice and what taking them does.
#include "world/powerups.h"

void spawner_init(PowerUpSpawner& spawner)
{
    spawner.countdown_ms = 1000;
    spawner.list.count = 0;
    for (auto& item : spawner.list.items) item.reset();
}
