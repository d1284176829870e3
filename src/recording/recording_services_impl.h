#pragma once

#include "shell/services/recording_services.h"

#include <QPointer>

class RecordProvider;

// What the recording subsystem offers the others: the recording session of the current root's
// holder and the recording views over it. Until a holder is attached nothing is
// recording: state "stop", and pause, resume and stop succeed without acting.
class RecordingServicesImpl : public RecordingServices {
    Q_OBJECT
public:
    // Forwards the provider's notifications from now on.
    void attach(RecordProvider* provider);

    QString state() const override;
    std::optional<QString> recordingId() const override;
    double duration() const override;
    bool hasSession() const override;
    QCoro::Task<bool> pause() override;
    QCoro::Task<bool> resume(bool isInterrupted = false) override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<double> getDurationInSecond() override;
    QCoro::Task<bool> checkPermissionAndPromoteSettingIfNeed() override;

    // The recording page and the record bar over the attached holder (the views find the mounted
    // one while none is attached).
    QWidget* buildRecordPage(const RecordPageParams& params, QWidget* parent) override;
    QWidget* buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent) override;

    // The phone-call page and the calls of the mounted PhoneCallProvider.
    void showPhoneCallPage(QWidget* context) override;
    QList<CallModel> phoneCalls() const override;
    std::optional<CallModel> currentPhoneCall() const override;
    QCoro::Task<void> initPhoneCall() override;
    QCoro::Task<std::optional<CallModel>> refreshCall(CallModel call) override;
    QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> fetchNotebook(CallModel call) override;
    // The companion recorder's import page, as a sub page.
    QCoro::Task<std::optional<QVariant>> showRecordFilePage(QWidget* context) override;

private:
    QPointer<RecordProvider> m_provider;
};
