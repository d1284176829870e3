/*
 * Finds the decoder factory in the shared library and calls it for each request. The search runs
 * once per process under a mutex, and its failure is remembered, so later calls return null
 * without another try.
 */
#include "host/speech/w_speech_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <QtDebug>

#include <utility>

namespace WSpeechModule {

std::unique_ptr<WSpeechDecoding> create()
{
    static QMutex mutex;
    static Create entry = nullptr;
    static bool looked = false;
    {
        QMutexLocker lock(&mutex);
        // Loaded once, from beside the executable; it stays loaded.
        if (!std::exchange(looked, true)) {
            // Destroying a QLibrary does not unload its library, so `entry` outlives this local.
            QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kModuleFile)));
            entry = reinterpret_cast<Create>(module.resolve(kCreateSymbol));
            if (!entry)
                qWarning().noquote() << "Ostrel: no offline recogniser (" + module.errorString() + ")";
        }
    }
    return std::unique_ptr<WSpeechDecoding>(entry ? entry() : nullptr);
}

} // namespace WSpeechModule
