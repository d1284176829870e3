/*
 * Answers the recording services by forwarding to two providers. Session calls go to the attached
 * RecordProvider, held by a QPointer that turns null when the provider is destroyed, so each call
 * checks it and otherwise gives a stand-by answer. Phone calls look up their provider on each call
 * instead of storing it. The views are built here too and receive the same session provider, which
 * may be null.
 */
#include "recording/recording_services_impl.h"

#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "recording/pages/record_page.h"
#include "recording/phone/phone_call_page.h"
#include "recording/phone/phone_call_provider.h"
#include "recording/phone/record_file_page.h"
#include "recording/session/record_provider.h"
#include "recording/views/record_sheet_bottom.h"
#include "shell/services/mounted_store.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"

// Must run before session calls can act. The provider's signals are re-emitted as this object's
// own, so listeners can connect here without knowing the provider.
void RecordingServicesImpl::attach(RecordProvider* provider)
{
    m_provider = provider;
    connect(provider, &RecordProvider::changed, this, &RecordingServices::changed);
    connect(provider, &RecordProvider::recorderStateChanged, this, &RecordingServices::recorderStateChanged);
    connect(provider, &RecordProvider::interrupted, this, &RecordingServices::interrupted);
}

QString RecordingServicesImpl::state() const
{
    // This also covers a provider destroyed after it was attached: the state falls back to "stop".
    return m_provider ? m_provider->state() : QStringLiteral("stop");
}

std::optional<QString> RecordingServicesImpl::recordingId() const
{
    return m_provider ? m_provider->id() : std::nullopt;
}

// The session lets its recorder go once the stopped recording is saved.
bool RecordingServicesImpl::hasSession() const
{
    return m_provider && m_provider->recorder() != nullptr;
}

double RecordingServicesImpl::duration() const
{
    return m_provider ? m_provider->duration() : 0;
}

QCoro::Task<bool> RecordingServicesImpl::pause()
{
    // Not a coroutine: the provider is tested at the moment of the call and its own task is handed
    // straight to the caller.
    return m_provider ? m_provider->pause() : Unmounted::answer(true);
}

QCoro::Task<bool> RecordingServicesImpl::resume(bool isInterrupted)
{
    return m_provider ? m_provider->resume(isInterrupted) : Unmounted::answer(true);
}

QCoro::Task<bool> RecordingServicesImpl::stop()
{
    return m_provider ? m_provider->stop() : Unmounted::answer(true);
}

QCoro::Task<double> RecordingServicesImpl::getDurationInSecond()
{
    return m_provider ? m_provider->getDurationInSecond() : Unmounted::none<double>();
}

QCoro::Task<bool> RecordingServicesImpl::checkPermissionAndPromoteSettingIfNeed()
{
    return m_provider ? m_provider->checkPermissionAndPromoteSettingIfNeed()
                      : Unmounted::none<bool>();
}

QWidget* RecordingServicesImpl::buildRecordPage(const RecordPageParams& params, QWidget* parent)
{
    // The views take the provider as it is now; one attached later does not reach them through
    // this argument.
    return new RecordPage(params.source, params.startRecord, params.onCreated, m_provider, parent);
}

QWidget* RecordingServicesImpl::buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent)
{
    return new RecordSheetBottom({ .isSheet = true,
                                     .onPause = params.onPause,
                                     .onResume = params.onResume,
                                     .onDone = params.onDone,
                                     .onTap = params.onTap },
        m_provider, parent);
}

void RecordingServicesImpl::showPhoneCallPage(QWidget* context)
{
    WNavigatorUtils::PushOptions options;
    options.withModal = true;
    // Spawned, so this returns without waiting for the page to be closed, and the page's result is
    // not passed on.
    spawn(
        WNavigatorUtils::push(context, new PhoneCallPage, options), QStringLiteral("RecordingServices.phoneCallPage"));
}

QList<CallModel> RecordingServicesImpl::phoneCalls() const
{
    // Looked up afresh each time; with no provider found the list is empty, which looks the same
    // as having no calls.
    const PhoneCallProvider* calls = PhoneCallProvider::find();
    return calls ? calls->calls() : QList<CallModel> {};
}

std::optional<CallModel> RecordingServicesImpl::currentPhoneCall() const
{
    const PhoneCallProvider* calls = PhoneCallProvider::find();
    return calls ? calls->currentCall() : std::nullopt;
}

QCoro::Task<void> RecordingServicesImpl::initPhoneCall()
{
    PhoneCallProvider* calls = PhoneCallProvider::find();
    return calls ? calls->init() : Unmounted::nothing();
}

QCoro::Task<std::optional<CallModel>> RecordingServicesImpl::refreshCall(CallModel call)
{
    PhoneCallProvider* calls = PhoneCallProvider::find();
    // The call is moved only on the branch that has a provider.
    return calls ? calls->refreshCall(std::move(call)) : Unmounted::none<std::optional<CallModel>>();
}

QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> RecordingServicesImpl::fetchNotebook(CallModel call)
{
    PhoneCallProvider* calls = PhoneCallProvider::find();
    return calls ? calls->fetchNotebook(std::move(call)) : Unmounted::none<std::optional<std::pair<CallModel, NotebookModel>>>();
}

QCoro::Task<std::optional<QVariant>> RecordingServicesImpl::showRecordFilePage(QWidget* context)
{
    // The page is shown by this call; the await that follows waits for its result, which is empty
    // or a value to hand back.
    QCoro::Task<std::optional<QVariant>> shown = showMacDesktopSubPage(context, new RecordFilePage);
    co_return co_await std::move(shown);
}
