// The table of power-up kinds.
#include "world/powerup_kinds.h"

// clang-format off
constexpr PowerUpKindRow PowerUpKinds[PowerUpKindCount] = {
    {20000, "%s got the baseball.", &Player::baseball_ms, nullptr, &LinkExtras::baseball_ms,
     &OverlayFacts::baseball_ms, 0, 1, &Player::baseball_swing_ms, nullptr, nullptr, nullptr,
     "Bat", 0xE0C080, 2 * PowerUpBaseball, SoundNone},
    {15000, "%s goes mad with his axe!", &Player::axe_ms, nullptr, &LinkExtras::axe_ms,
     &OverlayFacts::axe_ms, 1, 2, &Player::axe_swing_ms, nullptr, nullptr, nullptr,
     "Axe", 0xFF8040, 2 * PowerUpAxe, SoundNone},
    {10000, "%s activated the mirror.", &Player::mirror_ms, nullptr, &LinkExtras::mirror_ms,
     &OverlayFacts::mirror_ms, 2, 0, nullptr, &MatchState::mirror_flags,
     "Mirror (your team): they see upside down", "MIRROR: you see upside down",
     "Mirror", 0xC080FF, 2 * PowerUpMirror, SoundNone},
    {20000, "%s makes the gravity a little bit tricky.", nullptr, &MatchState::gravity_left_ms,
     &LinkExtras::gravity_left_ms, &OverlayFacts::gravity_left_ms, 5, 0, nullptr, nullptr, nullptr, nullptr,
     "Gravity <<<", 0x80FF80, 2 * PowerUpGravityLeft, SoundNone},
    {20000, "gravity set to the right by %s .", nullptr, &MatchState::gravity_right_ms,
     &LinkExtras::gravity_right_ms, &OverlayFacts::gravity_right_ms, 6, 0, nullptr, nullptr, nullptr, nullptr,
     "Gravity >>>", 0x80FF80, 2 * PowerUpGravityRight, SoundNone},
    {20000, "%s activated the network.", &Player::network_ms, nullptr, &LinkExtras::network_ms,
     &OverlayFacts::network_ms, 3, 0, nullptr, &MatchState::network_flags,
     "Network (your team): they are tied", "NETWORK: your team is tied",
     "Network", 0x40C0FF, 2 * PowerUpNetwork, SoundNone},
    {15000, "%s got the invisibility.", &Player::invisibility_ms, nullptr, &LinkExtras::invisibility_ms,
     &OverlayFacts::invisibility_ms, 4, 6, nullptr, nullptr, nullptr, nullptr,
     "Invisible", 0xB0B0B0, 2 * PowerUpInvisibility, SoundNone},
};
// clang-format on

namespace {
// Each kind has its own place in our block, and the event codes are the ones every peer reads.
constexpr bool places_distinct()
{
    // The last place, ExtTimerMirrorLeft (7), is marked taken up front because it holds the
    // match's longest mirror, so a row claiming it fails the check.
    bool used[ExtTimerCount] = {};
    used[ExtTimerMirrorLeft] = true;
    for (const PowerUpKindRow& k : PowerUpKinds) {
        // The range tests must come before the read of used[], which they keep inside the array.
        if (k.block_index < 0 || k.block_index >= ExtTimerCount || used[k.block_index]) return false;
        used[k.block_index] = true;
        // Exactly one of the two pointers must be set: power_up_timer uses the player's when there
        // is one and otherwise goes through the match's, so a row with neither would use a null
        // member pointer.
        if ((k.player_timer == nullptr) == (k.match_timer == nullptr)) return false;
    }
    return true;
}
// Evaluated at compile time, so a row that breaks these rules stops the build.
static_assert(places_distinct());
} // namespace

int power_up_of_event(uint8_t code)
{
    // Mirror, both gravities and network carry code 0; without this test the loop would answer 2,
    // the mirror, as the first such row.
    if (code == 0) return -1;
    for (int k = 0; k < PowerUpKindCount; k++)
        if (PowerUpKinds[k].wire_event == code) return k;
    // A code that no row has, such as 3, ends here, so a caller must test for -1 before indexing
    // the table.
    return -1;
}
