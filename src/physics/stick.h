// The stick pass: keepers' kicks, taking, carrying and shooting the puck, bat and axe hits.
#pragma once

void stick_step();
