// The lobby screen: players connected, the sixteen positions, and a click that asks for one.
#pragma once

void draw_lobby_screen();
