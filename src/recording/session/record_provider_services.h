#pragma once

#include "shell/services/recording_services.h"

#include <QPointer>

class RecordProvider;

// The recording services over the recording holder of the current root.
class RecordProviderServices : public RecordingServices {
    Q_OBJECT
public:
    // Forwards the provider's notifications from now on.
    void attach(RecordProvider* provider);

    QString state() const override;
    std::optional<QString> recordingId() const override;
    double duration() const override;
    QCoro::Task<bool> pause() override;
    QCoro::Task<bool> resume(bool isInterrupted = false) override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<double> getDurationInSecond() override;
    QCoro::Task<bool> checkPermissionAndPromoteSettingIfNeed() override;

protected:
    // The attached holder, or null (then the views find the mounted one).
    RecordProvider* provider() const { return m_provider; }

private:
    QPointer<RecordProvider> m_provider;
};
