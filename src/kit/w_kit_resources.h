#pragma once

// Registers the kit's compiled-in assets (translation files). Safe to call more than once.
void initKitResources();
