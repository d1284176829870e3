#pragma once

#include <QString>

// The recogniser's language code for a BCP-47 tag: the transcription language with that id;
// otherwise "es-US" for Spanish tags and "en-US" for any other.
QString recogniserLanguageCode(const QString& tag);
