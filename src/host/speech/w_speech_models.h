#pragma once

#include <QString>
#include <QStringList>

// The offline recogniser's models on disk. Reading the folder needs no decoder, so listing the
// locales never loads the speech module.
namespace WSpeechModels {

struct Files {
    QString hmm;
    QString lm;
    QString dict;
};

// The model folder: OSTREL_SPEECH_MODEL_DIR when set, else pocketsphinx's own.
QString modelDir();
// The locales a model exists for in the model folder.
QStringList locales();
// Where the model of `locale` lies in `dir`, and whether all of it is there.
Files files(const QString& dir, const QString& locale);
bool present(const Files& files);

} // namespace WSpeechModels
