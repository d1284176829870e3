#pragma once

// The home page's waits, injectable so tests move the kit's clock instead of waiting.
struct HomeTimings {
    int searchDebounceMs = 300;
    int sourcePaceMs = 50;
    int pendingTranscribeMs = 20000;
    int scrollToTopDelayMs = 800;
    int scrollToTopMs = 400;
    int recordBarDelayMs = 200;
    int reopenedRecordBarDelayMs = 50;

    // The waits in force: the defaults unless a test set others.
    static const HomeTimings& current();
    static void setForTests(HomeTimings timings);
};
