#pragma once

// The width a text was laid out at, and what the lines say about other widths: a layout can serve
// every width at which the same lines provably come out, so a text is shaped once per card.
struct WLayoutWidth {
    double width = 0;
    double widest = 0; // the widest line shown
    // Every line break came from the next word not fitting (so it wraps there at a smaller width too).
    bool narrower = false;
    // The lines end only where the text breaks them (so they stay so at any wider width).
    bool wider = false;

    // Whether the same lines come out at `other`, with nothing cut and every line fitting.
    bool servesWidth(double other) const
    {
        if (other == width)
            return true;
        if (widest > other)
            return false;
        return other < width ? narrower : wider;
    }
};
