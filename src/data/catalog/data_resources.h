#pragma once

// Registers the application's compiled-in assets (":/assets/translations/...").
// Resources in a static library stay unregistered until this runs; call it
// once at start-up before translations load. Safe to call again.
void initDataResources();
