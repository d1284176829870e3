/*
 * Finds the audio module's two entry points on first use and forwards calls to them. Opening a
 * source and listing devices share one lookup, whose result, found or not, is kept in a static
 * guarded by a mutex. In-process use fills the same static directly, so no library is searched for
 * afterwards.
 */
#include "host/w_audio_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <QtDebug>

namespace {

struct AudioEntries {
    WAudioModule::OpenSource open = nullptr;
    WAudioModule::ListDevices list = nullptr;
    // Set before the attempt, so a failed load is neither repeated nor warned about again.
    bool looked = false;
};

QMutex& audioMutex()
{
    static QMutex mutex;
    return mutex;
}

AudioEntries& audioEntries()
{
    static AudioEntries entries;
    return entries;
}

// Loaded once, from beside the executable; it stays loaded.
AudioEntries audioModule()
{
    // Held through the load, so a second thread waits for the result; callers get a copy and call
    // the entry points without the lock.
    QMutexLocker lock(&audioMutex());
    AudioEntries& entries = audioEntries();
    if (!entries.looked) {
        entries.looked = true;
        QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libostrel_audio.so")));
        entries.open = reinterpret_cast<WAudioModule::OpenSource>(module.resolve(WAudioModule::kOpenSourceSymbol));
        entries.list = reinterpret_cast<WAudioModule::ListDevices>(module.resolve(WAudioModule::kListDevicesSymbol));
        if (!entries.open || !entries.list)
            qWarning().noquote() << "Ostrel: no audio input (" + module.errorString() + ")";
    }
    return entries;
}

} // namespace

namespace WAudioModule {

std::unique_ptr<WAudioSource> openSource(const WAudioInputSpec& inputSpec, WRecorderClock& clock)
{
    const AudioEntries entries = audioModule();
    // The module hands over a raw pointer; wrapping it here passes ownership to the caller.
    return std::unique_ptr<WAudioSource>(entries.open ? entries.open(inputSpec, clock) : nullptr);
}

QList<WAudioInputDevice> devices(const WAudioInputSpec& inputSpec)
{
    QList<WAudioInputDevice> list;
    if (const AudioEntries entries = audioModule(); entries.list)
        entries.list(inputSpec, &list);
    return list;
}

void useInProcess(OpenSource open, ListDevices list)
{
    QMutexLocker lock(&audioMutex());
    audioEntries() = AudioEntries { open, list, true };
}

} // namespace WAudioModule
