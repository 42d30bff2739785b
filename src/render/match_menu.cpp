// The in-match menu drawn over the frame: the match dimmed behind a panel with its items in the large font.
#include "render/match_menu.h"

#include <algorithm>
#include <cstdio>

#include "render/framebuffer.h"
#include "render/hud.h"
#include "world/match_menu.h"
#include "world/world.h"

namespace {

// Dims the finished frame and draws the menu over it as a bordered panel: title, one row per item,
// help line. Each call works the layout out afresh from g_menu and the size of g_fb, so nothing is
// kept between frames. The panel's box follows from the row count, and the item boxes from the
// panel's. Drawing and the click test share those boxes, so a click finds the row where it was
// drawn. g_menu.confirm swaps the item list for the confirm question's throughout.
constexpr uint32_t TitleColour = 0xF0F0FF;
constexpr uint32_t ItemColour = 0xD0D8E8;
constexpr uint32_t FocusColour = 0xFFD040;
constexpr uint32_t GreyColour = 0x707070;
constexpr uint32_t HelpColour = 0xA0A8B8;
constexpr uint32_t EdgeColour = 0x8090A0;
constexpr int PanelWidth = 380;
constexpr int RowHeight = 38;
constexpr int TitleHeight = 46;
constexpr int HelpHeight = 30;

int rows()
{
    return g_menu.confirm ? (int)ConfirmItemCount : (int)MenuItemCount;
}

const char* row_text(int item)
{
    return g_menu.confirm ? confirm_item_text(item) : menu_item_text(item);
}

bool row_enabled(int item)
{
    // While confirming, item numbers belong to the other list, so menu_item_enabled must not be
    // asked about them.
    return g_menu.confirm || menu_item_enabled(item);
}

// Rows of the window as shown: the frame may be drawn upside down (the mirror), the menu never is.
void shade(int x0, int y0, int x1, int y1, int shift)
{
    x0 = std::max(0, x0), x1 = std::min(g_fb.width, x1);
    y0 = std::max(0, y0), y1 = std::min(g_fb.height, y1);
    // The shift pushes each channel's low bits into the channel below; the mask drops them.
    // 0xFF0101 shifted by one is 0x7F8080, masked 0x7F0000.
    const uint32_t keep = shift == 1 ? 0x7F7F7F : 0x3F3F3F;
    for (int y = y0; y < y1; y++) {
        int row = g_world.view.flipped ? g_fb.height - 1 - y : y;
        uint32_t* p = g_fb.pixels + (size_t)row * g_fb.width;
        for (int x = x0; x < x1; x++) p[x] = (p[x] >> shift) & keep;
    }
}

// Fills a rectangle, x1 and y1 exclusive; clipping leaves nothing to loop over when it lies wholly
// outside the frame.
void line(int x0, int y0, int x1, int y1, uint32_t colour)
{
    x0 = std::max(0, x0), x1 = std::min(g_fb.width, x1);
    y0 = std::max(0, y0), y1 = std::min(g_fb.height, y1);
    for (int y = y0; y < y1; y++) {
        int row = g_world.view.flipped ? g_fb.height - 1 - y : y;
        for (int x = x0; x < x1; x++) g_fb.pixels[(size_t)row * g_fb.width + x] = colour;
    }
}

// The large font where it fits the window, else the small one.
HintFont item_font()
{
    return g_fb.width >= PanelWidth + 20 ? HintFont::Big : HintFont::Small;
}

void centred(int y, const char* text, HintFont font, uint32_t colour)
{
    const int x = g_fb.width / 2 - hint_text_width(text, font) / 2;
    const int shadow = font == HintFont::Small ? 1 : 2;
    draw_hint_text(x + shadow, y + shadow, text, font, ShadowColour);
    draw_hint_text(x, y, text, font, colour);
}

} // namespace

ScreenBox match_menu_panel_box()
{
    const int w = std::min(PanelWidth, g_fb.width - 8);
    const int h = TitleHeight + rows() * RowHeight + HelpHeight;
    return ScreenBox{g_fb.width / 2 - w / 2, g_fb.height / 2 - h / 2, w, h};
}

ScreenBox match_menu_item_box(int item)
{
    const ScreenBox p = match_menu_panel_box();
    // Four of the 38 rows stay free as a gap that answers no click: item 1 covers p.y + 84 to p.y
    // + 117, item 2 starts at p.y + 122.
    return ScreenBox{p.x + 10, p.y + TitleHeight + item * RowHeight, p.w - 20, RowHeight - 4};
}

int match_menu_item_at(int x, int y)
{
    // Greyed items are returned like the others, so the caller has to check whether the item is
    // enabled.
    if (!g_menu.open) return -1;
    for (int i = 0; i < rows(); i++) {
        const ScreenBox b = match_menu_item_box(i);
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return i;
    }
    return -1;
}

void draw_match_menu()
{
    if (!g_menu.open || !g_fb.pixels) return;
    // The match goes on behind the menu, dimmed so the menu reads at once.
    shade(0, 0, g_fb.width, g_fb.height, 1);
    const ScreenBox p = match_menu_panel_box();
    // Shading adds up: a channel of 0xFF is 0x7F behind the menu, 0x3F in the panel and 0x1F under
    // the focused row.
    shade(p.x, p.y, p.x + p.w, p.y + p.h, 1);
    line(p.x, p.y, p.x + p.w, p.y + 2, EdgeColour);
    line(p.x, p.y + p.h - 2, p.x + p.w, p.y + p.h, EdgeColour);
    line(p.x, p.y, p.x + 2, p.y + p.h, EdgeColour);
    line(p.x + p.w - 2, p.y, p.x + p.w, p.y + p.h, EdgeColour);
    const HintFont font = item_font();
    const char* title = g_menu.confirm ? ConfirmQuestion : "Menu";
    centred(p.y + (TitleHeight - hint_text_height(font)) / 2, title, font, TitleColour);
    for (int i = 0; i < rows(); i++) {
        const ScreenBox b = match_menu_item_box(i);
        const bool focus = g_menu.focus == i;
        // Grey wins over focus; a disabled row in focus still gets the darker band and the arrows.
        uint32_t colour = !row_enabled(i) ? GreyColour : focus ? FocusColour : ItemColour;
        if (focus) shade(b.x, b.y, b.x + b.w, b.y + b.h, 1);
        char text[64];
        snprintf(text, sizeof text, focus ? "> %s <" : "%s", row_text(i));
        centred(b.y + (b.h - hint_text_height(font)) / 2, text, font, colour);
    }
    const char* help = g_menu.confirm ? "Enter: choose   Esc: back" : "Up/Down, Enter: choose   Esc: back";
    centred(p.y + p.h - HelpHeight + (HelpHeight - hint_text_height(HintFont::Small)) / 2, help, HintFont::Small,
            HelpColour);
}
