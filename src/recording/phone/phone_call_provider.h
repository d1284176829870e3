#pragma once

#include "data/models/call_model.h"
#include "data/models/notebook_model.h"
#include "kit/net/w_cancel_token.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <optional>
#include <utility>

// The signed-in user's verified phone number and the recorded calls whose notebook has not
// arrived yet. The number is kept in the local cache table, the calls in "w_call2".
class PhoneCallProvider : public QObject {
    Q_OBJECT
public:
    explicit PhoneCallProvider(QObject* parent = nullptr);

    // The mounted holder; none (with a warning) when it is not mounted.
    static PhoneCallProvider* find();
    static PhoneCallProvider& read(const QObject* context = nullptr);

    // None while the user has not verified a number.
    const std::optional<PhoneCallModel>& phoneCall() const { return m_phoneCall; }
    // The call announcement: on unless the number's flag is 0 (no number counts as on).
    bool isAnnouncementOn() const;
    const QList<CallModel>& calls() const { return m_calls; }
    // The call the calling page shows; that page sets and clears it.
    const std::optional<CallModel>& currentCall() const { return m_currentCall; }
    void setCurrentCall(std::optional<CallModel> call) { m_currentCall = std::move(call); }
    // Remote ids whose refresh or notebook fetch is in flight.
    const QSet<QString>& refreshingIds() const { return m_refreshingIds; }
    const QSet<QString>& fetchingIds() const { return m_fetchingIds; }

    // The number from the cache and the user's calls from the database; notifies only when a
    // number was cached.
    QCoro::Task<void> init();
    // Stores a new call; yields it with its row id.
    QCoro::Task<CallModel> addCall(CallModel call);
    // Keeps and caches the verified number (the cache write is not awaited).
    void setPhoneCall(PhoneCallModel phoneCall);
    // Turns the announcement over on the server, then locally; a failure changes nothing.
    QCoro::Task<void> toggleAnnouncement(WCancelTokenPtr cancelToken = {});
    // Forgets the number and the open calls once the server has unbound it. On failure the
    // calls stay (in memory and in the database) and nothing is announced.
    QCoro::Task<void> unbindPhoneNumber(WCancelTokenPtr cancelToken = {});
    // The server's record of the call, kept under the call's row id; the given call while the
    // same remote id is being refreshed; none when the server has none.
    QCoro::Task<std::optional<CallModel>> refreshCall(CallModel call);
    // For a finished call (status 3): stores its notebook and source and drops the call. None
    // while the server has not both, or the same remote id is being fetched.
    QCoro::Task<std::optional<std::pair<CallModel, NotebookModel>>> fetchNotebook(CallModel call);

signals:
    void changed();

private:
    static QString cacheKey(std::optional<qint64> uid);
    static qint64 signedInUserId();

    std::optional<PhoneCallModel> m_phoneCall;
    QList<CallModel> m_calls;
    std::optional<CallModel> m_currentCall;
    QSet<QString> m_refreshingIds;
    QSet<QString> m_fetchingIds;
};
