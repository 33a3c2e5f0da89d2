/*
 * Draws a 40-character bar and a percentage on one line, redrawn over itself after a carriage
 * return; finish() ends that line once, and the destructor calls it.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <unistd.h>

namespace offlinehost
{
ProgressBar::ProgressBar (std::FILE* s, bool e) : stream (s), enabled (e) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! enabled || finished)
        return;

    const auto permille = (int) (std::clamp (fraction, 0.0, 1.0) * 1000.0);
    // Redraws only on a new half-percent step: 0.503 gives 503 and 0.504 gives 504, both step 100,
    // so the second draws nothing, while lastPermille at -1 forces the first draw.
    if (permille / 5 == lastPermille / 5 && lastPermille >= 0)
        return;

    lastPermille = permille;
    constexpr int width = 40;
    const auto filled = permille * width / 1000;

    char bar[width + 1];
    std::fill (bar, bar + filled, '#');
    std::fill (bar + filled, bar + width, '-');
    bar[width] = '\0';

    std::fprintf (stream, "\r[%s] %5.1f%%", bar, permille / 10.0);
    std::fflush (stream);
}

void ProgressBar::finish (bool done)
{
    if (! enabled || finished)
        return;

    if (done)
        update (1.0);
    std::fprintf (stream, "\n");
    std::fflush (stream);
    finished = true;
}

bool isTerminal (std::FILE* stream) { return ::isatty (::fileno (stream)) != 0; }
} // namespace offlinehost
