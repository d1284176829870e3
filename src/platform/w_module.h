#pragma once

#include <QString>

// Parts of the application that the first screen does not need live in libraries of their own
// ("modules" beside the application library), loaded on first use: what they bring (media, PDF,
// printing, speech) stays out of every start that uses none of it.

// The address of `symbol` in the module `fileName` ("libostrel_speech.so"), loaded on first use
// from beside the library holding this code, else beside the program; null when the module or
// the symbol is missing. A loaded module stays loaded.
void* wModuleSymbol(const QString& fileName, const char* symbol);

// Typed: the entry of a module.
template <typename Function> Function wModuleFunction(const QString& fileName, const char* symbol)
{
    return reinterpret_cast<Function>(wModuleSymbol(fileName, symbol));
}
