/*
 * Answers the application's recording calls from the attached RecordProvider. While one is
 * attached, each call reads from it or hands back its task unchanged; otherwise the
 * RecordingServices base answers, except that the id is then empty and the duration 0. The holder
 * is kept in a QPointer, which Qt nulls when the object is destroyed, so the same fallbacks return
 * without a detach step.
 */
#include "recording/session/record_provider_services.h"

#include "recording/session/record_provider.h"

void RecordProviderServices::attach(RecordProvider* provider)
{
    m_provider = provider;
    // The provider's signals are connected straight to this object's own, so views can connect
    // here once, even before a provider is attached.
    connect(provider, &RecordProvider::changed, this, &RecordingServices::changed);
    connect(provider, &RecordProvider::recorderStateChanged, this, &RecordingServices::recorderStateChanged);
    connect(provider, &RecordProvider::interrupted, this, &RecordingServices::interrupted);
}

QString RecordProviderServices::state() const
{
    return m_provider ? m_provider->state() : RecordingServices::state();
}

std::optional<QString> RecordProviderServices::recordingId() const
{
    return m_provider ? m_provider->id() : std::nullopt;
}

double RecordProviderServices::duration() const
{
    return m_provider ? m_provider->duration() : 0;
}

QCoro::Task<bool> RecordProviderServices::pause()
{
    return m_provider ? m_provider->pause() : RecordingServices::pause();
}

QCoro::Task<bool> RecordProviderServices::resume(bool isInterrupted)
{
    return m_provider ? m_provider->resume(isInterrupted) : RecordingServices::resume(isInterrupted);
}

QCoro::Task<bool> RecordProviderServices::stop()
{
    return m_provider ? m_provider->stop() : RecordingServices::stop();
}

QCoro::Task<double> RecordProviderServices::getDurationInSecond()
{
    return m_provider ? m_provider->getDurationInSecond() : RecordingServices::getDurationInSecond();
}

QCoro::Task<bool> RecordProviderServices::checkPermissionAndPromoteSettingIfNeed()
{
    return m_provider ? m_provider->checkPermissionAndPromoteSettingIfNeed()
                      : RecordingServices::checkPermissionAndPromoteSettingIfNeed();
}
