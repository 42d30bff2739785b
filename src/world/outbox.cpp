// The single outbox.
#include "world/outbox.h"

Outbox g_outbox;
