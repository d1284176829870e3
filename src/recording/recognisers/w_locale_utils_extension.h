#pragma once

#include <QString>

// Transcription defaults that follow the interface language.
namespace WLocaleUtilsExtension {

// The transcription language first proposed: "ja-JP", "fr-FR" or "de-DE" for those interface
// languages, "en-US" for any other.
QString getStartAwsLanguage();

} // namespace WLocaleUtilsExtension
