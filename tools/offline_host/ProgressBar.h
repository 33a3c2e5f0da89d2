#pragma once
#include <cstdio>

namespace offlinehost
{
// A one-line progress bar on a terminal; draws nothing when disabled.
class ProgressBar
{
public:
    ProgressBar (std::FILE* stream, bool enabled);
    ~ProgressBar();

    void update (double fraction);

    // Ends the bar's line: full where the work was done, where it stood where the work stopped
    // short (a bar drawn full would read as a finished render).
    void finish (bool done = true);

private:
    std::FILE* stream;
    bool enabled;
    int lastPermille = -1;
    bool finished = false;
};

// True when the stream is an interactive terminal.
bool isTerminal (std::FILE* stream);
} // namespace offlinehost
