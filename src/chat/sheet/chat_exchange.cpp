/*
 * Carries one streamed answer from the transport into the chat store and keeps the asking sheet
 * informed. Pieces extend a working record that is written through the provider, until the
 * server's final record or an error takes its place. The close step then settles the status the
 * working record was left in, so a stream that ends early still leaves a closed record. Provider
 * and sheet are held by QPointer and checked before use, since either can go away while the stream
 * runs.
 */
#include "chat/sheet/chat_exchange.h"

#include "chat/sheet/chat_sheet_controller.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_i18n.h"
#include "kit/w_keys.h"
#include "shell/services/account_services.h"

#include <utility>

namespace {

// The app's own review dialog after a finished answer, only while the sheet that asked is open.
QCoro::Task<void> exchangeCountAndReview(QPointer<ChatSheetController> sheet)
{
    if (WUserProvider* user = WKeys::find<WUserProvider>())
        co_await user->increaseProcessCount();
    else
        co_await WStorageUtils::increaseProcessCount();
    const qint64 count = WStorageUtils::processCount();
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    // The built-in dialog wins when a count stands in both lists.
    if (config.showBuiltinReviewDialogProcessCount().contains(count)) {
        spawn(WReviewUtils::instance().requestReview(int(ChatSheetController::kReviewDelayMs)),
            QStringLiteral("ChatSheet.review"));
    } else if (config.showCustomizedReviewDialogOnProcessCount().contains(count)) {
        // The sheet is checked again once the delay is over, as it may have been closed or
        // destroyed meanwhile.
        WUiClock::instance().singleShot(ChatSheetController::kReviewDelayMs, nullptr, [sheet] {
            if (!sheet || !sheet->isOpen())
                return;
            spawn(Services::get<AccountServices>().showCustomizeReview(WKeys::instance().navigatorKey.currentWidget()),
                QStringLiteral("ChatSheet.customizeReview"));
        });
    }
}

} // namespace

ChatExchange::ChatExchange(ChatRecordModel working, ChatStore store, ChatProvider* provider, ChatSheetController* sheet)
    : m_working(std::move(working))
    , m_store(std::move(store))
    , m_provider(provider)
    , m_sheet(sheet)
{ }

// The exchange must already be owned by a shared_ptr, or shared_from_this throws
// std::bad_weak_ptr.
WsStreamCallbacks ChatExchange::callbacks()
{
    // Every callback keeps the exchange alive: the transport drops them when the stream is over.
    std::shared_ptr<ChatExchange> self = shared_from_this();
    WsStreamCallbacks callbacks;
    callbacks.canceller = [self](std::function<void()> stop) {
        if (self->m_sheet)
            self->m_sheet->keepStopFunction(std::move(stop));
    };
    callbacks.onData = [self](const QString& piece) { self->onData(piece); };
    callbacks.onDone = [self](const nlohmann::ordered_json& data) { self->onDone(data); };
    callbacks.onError = [self](const WException& error) { self->onError(error); };
    callbacks.onClose = [self] { self->onClose(); };
    callbacks.onEnd = [self] {
        if (self->m_sheet)
            self->m_sheet->forgetStopFunction();
    };
    return callbacks;
}

void ChatExchange::write(const ChatRecordModel& record)
{
    if (m_provider)
        spawn(m_provider->update(record, m_store), QStringLiteral("ChatSheet.update"));
}

void ChatExchange::onData(const QString& piece)
{
    // Built from the working record rather than read back from the store, because write only
    // starts the update and does not wait for it. With no text yet, the pieces "Hel" and "lo" give
    // "Hel", then "Hello".
    ChatRecordModel next = m_working;
    next.ws_status = QStringLiteral("creating");
    next.ws_output = next.ws_output.value_or(QString()) + piece;
    write(next);
    m_working = std::move(next);
    if (m_sheet && m_sheet->isOpen() && ConfigProviderExtension::inForce().forceStopEnabled())
        m_sheet->pieceArrived();
}

void ChatExchange::onDone(const nlohmann::ordered_json& data)
{
    ChatRecordModel record = ChatRecordModel::fromJson(data);
    record.key = m_working.key;
    // The close that follows works on this record: unless the server's status is "loading" or
    // "creating", closeStep writes it back unchanged.
    m_working = record;
    write(record);
    if (m_provider)
        m_provider->flush();
    if (m_sheet) {
        m_sheet->clearTimer();
        m_sheet->forgetStopFunction();
        m_sheet->requestScroll();
    }
    spawn(exchangeCountAndReview(m_sheet), QStringLiteral("ChatSheet.review"));
}

void ChatExchange::onError(const WException& error)
{
    ChatRecordModel failed = m_working;
    failed.ws_status = QStringLiteral("error");
    failed.error_message = error.displayMessage();
    // Kept before closeStep runs: "error" matches neither of its branches, so the message set here
    // is not replaced by the general one.
    m_working = failed;
    write(failed);
    closeStep();
    releaseLoading();
    if (m_sheet)
        m_sheet->clearTimer();
}

void ChatExchange::onClose()
{
    closeStep();
    releaseLoading();
    if (m_sheet)
        m_sheet->requestScroll();
}

void ChatExchange::releaseLoading()
{
    // std::exchange sets the flag and returns its old value, so the first call passes and later
    // ones return here.
    if (std::exchange(m_loadingReleased, true))
        return;
    if (m_provider)
        m_provider->setLoading(false);
}

// Idempotent: the plain stream may close twice, and an error runs it before the close does.
void ChatExchange::closeStep()
{
    if (m_sheet)
        m_sheet->forgetStopFunction();
    // Still "loading" means no piece was taken in, so the record gets the general error text;
    // under "creating" the streamed text becomes the output's answer. m_working is left alone, so
    // a second run derives the same record again.
    ChatRecordModel closed = m_working;
    if (closed.ws_status == QLatin1String("loading")) {
        closed.error_message = wTr(Msg::messageTmpError);
        closed.ws_status.reset();
    } else if (closed.ws_status == QLatin1String("creating")) {
        Output output;
        output.answer = closed.ws_output.value_or(QString());
        closed.output = output;
        closed.ws_status.reset();
        closed.ws.reset();
    }
    write(closed);
    if (m_provider)
        m_provider->flush();
}
