#pragma once

// The process's own memory.
class WMemoryUtils {
public:
    // Hands the heap's free pages back to the system: the C library keeps what a burst of work
    // freed (a library read at start-up) for later use otherwise. Does nothing where it cannot.
    static void releaseFreeMemory();
};
