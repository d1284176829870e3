#pragma once

// True when no recording runs; else the toast "details.stop_recording_first". Every road to a
// new notebook from the home page asks it first.
bool guardAgainstCreateNotebookWhileRecording();
