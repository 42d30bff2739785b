// Frame composition.
#include "render/scene.h"

#include "net/client.h"
#include "net/host.h"
#include "render/framebuffer.h"
#include "shell/driver.h"
#include "world/messages.h"
#include "world/world.h"

bool g_surface_flipped;

void render_frame()
{
    random15();
    messages_age(g_match.frame_ms);
    mode_step();
    camera_update();
    blit_field_view(g_camera_x, g_camera_y);
    g_input.click_pending = 0;
}
