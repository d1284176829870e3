/*
 * Maps locale names to model files and lists the locales whose files are complete, by looking at
 * the file system alone. Listing and lookup share one naming rule, so a folder is listed only if
 * its lower-case, hyphenated name leads to a full set.
 */
#include "host/speech/w_speech_models.h"

#include <QDir>
#include <QFileInfo>

#ifndef OSTREL_POCKETSPHINX_MODELDIR
#define OSTREL_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace WSpeechModels {

QString modelDir()
{
    const QString fromEnv = qEnvironmentVariable("OSTREL_SPEECH_MODEL_DIR");
    // A variable that is set but empty counts as unset.
    return fromEnv.isEmpty() ? QStringLiteral(OSTREL_POCKETSPHINX_MODELDIR) : fromEnv;
}

QStringList locales()
{
    QStringList found;
    const QString dir = modelDir();
    for (const QString& name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!present(files(dir, name)))
            continue;
        const QStringList parts = name.split(QLatin1Char('-'));
        // "en-us" is shown as "en-US"; names with one part or more than two stay as they are.
        // files() lowers the case again.
        found.append(parts.size() == 2 ? parts[0] + QLatin1Char('-') + parts[1].toUpper() : name);
    }
    return found;
}

Files files(const QString& dir, const QString& locale)
{
    // <dir>/en-us/ holds the acoustic model "en-us", "en-us.lm.bin" and "cmudict-en-us.dict".
    const QString name = locale.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString base = dir + QLatin1Char('/') + name + QLatin1Char('/');
    return { base + name, base + name + QStringLiteral(".lm.bin"),
        base + QStringLiteral("cmudict-") + name + QStringLiteral(".dict") };
}

bool present(const Files& files)
{
    return QFileInfo(files.hmm).isDir() && QFileInfo::exists(files.lm) && QFileInfo::exists(files.dict);
}

} // namespace WSpeechModels
