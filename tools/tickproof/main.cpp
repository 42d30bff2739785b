// skarvel-tickproof: seeded random matches through the real match tick, printing one hash of every record per
// match, so that two builds or two versions of the tick can be compared bit for bit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coverage.h"
#include "match/match.h"
#include "match/sound.h"
#include "random_match.h"
#include "record_hash.h"
#include "world/config.h"
#include "world/outbox.h"
#include "world/world.h"

namespace {

// Plays matches drawn from a seed through match_tick and chains a hash over the records, so equal
// behaviour gives equal lines. main registers after_millisecond as the tick's observer; play_match
// points g_play at the current match and drives its frames, while the observer hashes and counts
// coverage inside the tick. With --check-bytes, check_bytes plays the same match again for each
// record byte, altering that byte only while one millisecond is hashed, to find bytes the hash
// does not notice.
constexpr const char* UsageText =
    "usage: skarvel-tickproof [--first N] [--count M] [--ms-per-match T] [--counts] [--check-bytes [--flip-at MS]]\n"
    "Plays the seeded random matches N … N+M-1 (default 1, 1) of about T simulated milliseconds each (default\n"
    "20000) through the match tick and prints a line 'SEED HASH' for each, the hash chained over every record after\n"
    "every millisecond and every frame; then a summary line '# matches=… ms=…' with how often the rare rules acted.\n"
    "  --counts       each match's counts after its hash\n"
    "  --check-bytes  instead: replays each match once per byte of the records, that byte flipped just for the hash\n"
    "                 at millisecond MS (default T/2), and lists the bytes whose flip left the hash as it was\n";

// A byte is named by region index and offset, not by address, because flip_byte asks for the
// regions afresh on each call.
struct Flip {
    int region;
    size_t byte;
};

// The match being played, for the tick's millisecond observer.
struct Play {
    HashChain chain;
    CoverageTracker tracker;
    // How many of the outbox's texts the chain already covers; it goes back to 0 whenever the
    // outbox is cleared.
    size_t outbox_hashed = 0;
    int64_t ms = 0;
    // ms is counted up before it is compared, so -1 never matches and nothing is flipped.
    int64_t flip_at = -1;
    // Null in a plain run, which still notes the regions at flip_at. Not owned.
    const Flip* flip = nullptr;
    std::vector<RecordRegion> regions_at_flip;
};
// The observer takes no arguments, so the current match reaches it through this pointer.
// play_match sets it before the first tick.
Play* g_play = nullptr;

// Toggles the lowest bit, so a second call with the same Flip restores the byte. An index or
// offset out of range changes nothing.
void flip_byte(const Flip& f)
{
    RecordRegion regions[MaxRecordRegions];
    int n = record_regions(regions);
    if (f.region < n && f.byte < regions[f.region].size)
        static_cast<unsigned char*>(regions[f.region].data)[f.byte] ^= 1;
}

void after_millisecond()
{
    Play& play = *g_play;
    play.ms++;
    const bool flipping = play.ms == play.flip_at;
    if (flipping) {
        RecordRegion regions[MaxRecordRegions];
        int n = record_regions(regions);
        play.regions_at_flip.assign(regions, regions + n);
        if (play.flip) flip_byte(*play.flip);
    }
    hash_records(play.chain, play.outbox_hashed);
    // Undone before the tracker and the tick go on: the match itself must run as it did unflipped,
    // so that a different result can come only from the hash.
    if (flipping && play.flip) flip_byte(*play.flip);
    // Updated after the hash, so the next millisecond starts at the texts added since.
    play.outbox_hashed = g_world.outbox.texts.size();
    play.tracker.millisecond();
}

// One match to about `length` milliseconds; the driver's frame: the tick, then the host's outbox and sounds.
uint64_t play_match(uint64_t seed, int64_t length, Play& play)
{
    MatchPlan plan;
    random_match_setup(seed, plan);
    play.chain = HashChain{};
    play.tracker = CoverageTracker{};
    // The tracker compares against the records seen last, so it needs the starting ones before the
    // first millisecond.
    play.tracker.remember();
    play.outbox_hashed = 0;
    play.ms = 0;
    g_play = &play;
    hash_records(play.chain, 0);
    // Length is tested only between frames, so a match can run past it; main therefore sums
    // play.ms and not the length asked for.
    while (play.ms < length) {
        g_world.match.frame_ms = random_frame(plan);
        match_tick();
        // The team flags, set after the milliseconds.
        hash_records(play.chain, play.outbox_hashed);
        // The texts go into the chain and the tracker before the outbox is cleared below.
        for (const std::string& text : g_world.outbox.texts) play.chain.bytes(text.data(), text.size());
        play.tracker.frame(g_world.outbox.texts);
        g_world.outbox.texts.clear();
        play.outbox_hashed = 0;
        sound_collect();
        play.chain.word((uint32_t)g_world.frame_sound);
        // Taken again after sound_collect, so that the next millisecond is compared with the
        // records as they stand after it.
        play.tracker.remember();
    }
    return play.chain.finish();
}

void print_counts(FILE* out, const Coverage& c)
{
    for (int k = 0; k < CoverageCount; k++) fprintf(out, " %s=%llu", CoverageNames[k], (unsigned long long)c.counts[k]);
}

// Every byte of every record region flipped in turn at one millisecond; prints the runs of bytes never seen.
int check_bytes(uint64_t seed, int64_t length, int64_t flip_at)
{
    Play plain;
    plain.flip_at = flip_at;
    // The unflipped run gives both the hash to compare with and the list of regions to walk.
    const uint64_t expected = play_match(seed, length, plain);
    const std::vector<RecordRegion> regions = plain.regions_at_flip;
    if (regions.empty()) {
        fprintf(stderr, "skarvel-tickproof: seed %llu never reached millisecond %lld\n", (unsigned long long)seed,
                (long long)flip_at);
        return 1;
    }
    size_t flipped = 0, unseen = 0;
    for (int r = 0; r < (int)regions.size(); r++) {
        const size_t run_start_none = (size_t)-1;
        size_t run_start = run_start_none;
        // Goes one past the last byte on purpose: that round counts as seen and closes a run
        // reaching the region's end. With 4 bytes of which 2 and 3 are unseen, the run is printed
        // as +2..3 when b is 4.
        for (size_t b = 0; b <= regions[r].size; b++) {
            bool seen = true;
            if (b < regions[r].size) {
                Flip f{r, b};
                Play flipped_play;
                flipped_play.flip_at = flip_at;
                flipped_play.flip = &f;
                // A whole match is played for every single byte, so the time grows with the size
                // of the records times the length.
                seen = play_match(seed, length, flipped_play) != expected;
                flipped++;
                if (!seen) unseen++;
            }
            if (!seen && run_start == run_start_none) run_start = b;
            if (seen && run_start != run_start_none) {
                printf("unseen %llu %s+%zu..%zu\n", (unsigned long long)seed, regions[r].name, run_start, b - 1);
                run_start = run_start_none;
            }
        }
    }
    printf("# seed=%llu regions=%zu bytes=%zu unseen=%zu\n", (unsigned long long)seed, regions.size(), flipped, unseen);
    // Unseen bytes are a finding, not a failure; only a millisecond that was never reached gives
    // 1.
    return 0;
}

bool read_number(const char* text, long long& out)
{
    char* end = nullptr;
    out = strtoll(text, &end, 10);
    // The whole argument must be a number: "5x" and an empty one are refused. out is written even
    // then, so callers must look at the result first.
    return end != text && *end == 0;
}

} // namespace

int main(int argc, char** argv)
{
    long long first = 1, count = 1, length = 20000, flip_at = -1;
    bool counts = false, bytes = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        long long* number = nullptr;
        if (a == "--first")
            number = &first;
        else if (a == "--count")
            number = &count;
        else if (a == "--ms-per-match")
            number = &length;
        else if (a == "--flip-at")
            number = &flip_at;
        else if (a == "--counts")
            counts = true;
        else if (a == "--check-bytes")
            bytes = true;
        else if (a == "--help" || a == "-h") {
            fputs(UsageText, stdout);
            return 0;
        } else {
            fprintf(stderr, "skarvel-tickproof: unknown option %s\n%s", a.c_str(), UsageText);
            return 2;
        }
        // The bound is tested before ++i, so argv is not read past its end, and the increment
        // makes the loop skip the value.
        if (number && (i + 1 >= argc || !read_number(argv[++i], *number) || *number < 0)) {
            fprintf(stderr, "skarvel-tickproof: %s takes a number of 0 or more\n", a.c_str());
            return 2;
        }
    }
    if (length < 1) length = 1;
    // Half the length by default. Milliseconds count from 1, so for a length of 1, where the half
    // is 0, it becomes 1.
    if (flip_at < 0) flip_at = length / 2 > 0 ? length / 2 : 1;

    config_defaults();
    match_observe_milliseconds(after_millisecond);
    if (bytes) {
        int status = 0;
        // A seed that fails does not stop the rest; |= keeps its status.
        for (long long s = first; s < first + count; s++) status |= check_bytes((uint64_t)s, length, flip_at);
        return status;
    }
    Coverage total;
    long long simulated = 0;
    for (long long s = first; s < first + count; s++) {
        // A fresh Play for each match keeps the counts separate, so --counts shows one match while
        // total gathers them all.
        Play play;
        uint64_t h = play_match((uint64_t)s, length, play);
        simulated += play.ms;
        total.add(play.tracker.coverage);
        // The hash is padded to 16 digits, so the lines of two runs can be compared as plain text.
        printf("%llu %016llx", (unsigned long long)s, (unsigned long long)h);
        if (counts) print_counts(stdout, play.tracker.coverage);
        putchar('\n');
    }
    printf("# matches=%lld ms=%lld", count, simulated);
    print_counts(stdout, total);
    putchar('\n');
    return 0;
}
