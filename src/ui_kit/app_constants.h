#pragma once

// App-wide constants that depend on the layout.
class AppConstants {
public:
    // Amplitude samples the recording waveform keeps: 84 with the tablet
    // layout (always, once start-up has read the device data), else 66.
    static int cacheAmplitudeCount();
};
