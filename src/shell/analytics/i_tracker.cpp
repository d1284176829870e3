/*
 * Holds what the trackers share: a JSON state map kept in the preferences, and the default sign-up
 * and login events. The map starts from the stored login id, may be replaced when init reads the
 * preference, and is written back whole by each setData. Writes queue on a chain of completers,
 * each waiting for the one before it.
 */
#include "shell/analytics/i_tracker.h"

#include "kit/store/w_storage_utils.h"
#include "kit/user/w_user_provider.h"

QString trackerProviderName(TrackerProvider provider)
{
    switch (provider) {
    case TrackerProvider::facebook:
        return QStringLiteral("facebook");
    case TrackerProvider::firebase:
        return QStringLiteral("firebase");
    case TrackerProvider::appsflyer:
        return QStringLiteral("appsflyer");
    case TrackerProvider::tiktok:
        return QStringLiteral("tiktok");
    case TrackerProvider::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

ITracker::ITracker()
    : m_state(initialState())
{
    // The chain starts completed, so the first setData has nothing to wait for.
    m_writeChain.complete();
}

ITracker::Json ITracker::initialState()
{
    const std::optional<QString> loginId
        = WStorageUtils::isReady() ? WStorageUtils::getString(QStringLiteral("login_id")) : std::nullopt;
    // A missing login id, an empty one and storage that isn't ready all count as a first launch.
    return Json { { "isFirstLaunch", !loginId || loginId->isEmpty() } };
}

void ITracker::resetState()
{
    m_state = initialState();
    m_writeChain = Completer<void>();
    m_writeChain.complete();
}

QCoro::Task<void> ITracker::init()
{
    if (enabled())
        initStorage();
    co_return;
}

void ITracker::initStorage()
{
    try {
        const QString key = storageKey();
        if (key.isEmpty() || !WStorageUtils::isReady())
            return;
        const std::optional<QString> text = WStorageUtils::getString(key);
        if (!text || text->isEmpty())
            return;
        const std::string bytes = text->toStdString();
        // With exceptions switched off, malformed text gives a discarded value, which fails the
        // object test below and leaves the state alone.
        Json stored = Json::parse(bytes, nullptr, false);
        // The stored map replaces the state and isn't merged: a stored {"a": 1} leaves no
        // isFirstLaunch.
        if (stored.is_object())
            m_state = std::move(stored);
    } catch (...) {
        // An unreadable state leaves the initial one.
    }
}

QString ITracker::loginMethod()
{
    const WUserProvider* users = WUserProvider::find();
    return users && users->isSkipLoginUser() ? QStringLiteral("skip") : QStringLiteral("apple");
}

ITracker::Json ITracker::registerParameters() const
{
    return Json { { "registration_method", loginMethod().toStdString() } };
}

ITracker::Json ITracker::loginParameters() const
{
    return Json { { "login_method", loginMethod().toStdString() } };
}

QCoro::Task<void> ITracker::reportRegister()
{
    if (!enabled())
        co_return;
    co_await logEvent(registerEventName(), registerParameters());
}

QCoro::Task<void> ITracker::reportLogin()
{
    if (!enabled())
        co_return;
    co_await logEvent(loginEventName(), loginParameters());
}

QCoro::Task<void> ITracker::setData(QString key, Json value)
{
    m_state[key.toStdString()] = std::move(value);
    // The text is taken before any wait, so this write carries the map as it was at the call.
    // Invalid UTF-8 is replaced, where the default handler would throw.
    const QString text = QString::fromStdString(m_state.dump(-1, ' ', false, Json::error_handler_t::replace));
    const Completer<void> previous = m_writeChain;
    Completer<void> mine;
    // The new link is in place before the first suspension, so a setData called meanwhile queues
    // behind this one.
    m_writeChain = mine;
    try {
        QCoro::Task<void> waiting = previous.future();
        co_await waiting;
    } catch (...) { }
    try {
        QCoro::Task<void> writing = writeState(text);
        co_await writing;
    } catch (...) {
        // A failed write is dropped; the next one carries the whole map again.
    }
    // Reached after a failed write too; otherwise every later write would wait forever.
    mine.complete();
}

QCoro::Task<void> ITracker::writeState(QString text)
{
    const QString key = storageKey();
    if (key.isEmpty())
        co_return;
    co_await WStorageUtils::putString(key, text);
}
