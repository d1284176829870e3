#pragma once

#include "data/models/post_model.h"
#include "kit/net/w_cancel_token.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>

class QUrl;
class QWidget;

// The user's publishing profile: the slug that names their public space, its title and bio. One
// holder for the whole application; the profile is kept in the local cache row of its owner so it
// is there at the next start without asking the server.
class PublishProfileProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit PublishProfileProvider(QObject* parent = nullptr);

    const std::optional<PublishProfileModel>& profile() const { return m_profile; }

    // Restores the signed-in user's cached profile and holds it; none when nothing is cached.
    QCoro::Task<std::optional<PublishProfileModel>> init();
    // Reads the caller's own profile (id 0) from the server and holds it. Fails with "notFound"
    // when the user has none.
    QCoro::Task<void> get();
    // Claims a slug ({"slug": text}); the new profile is held.
    QCoro::Task<void> create(Json data, WCancelTokenPtr cancelToken = {});
    // Sends the title and bio; the held profile takes them once the server accepted. Without an
    // "id" in the data the held profile's id (0 without one) is sent.
    QCoro::Task<void> update(Json data, WCancelTokenPtr cancelToken = {});
    // Holds the profile and caches it under its owner, then notifies.
    QCoro::Task<void> setProfile(PublishProfileModel profile);
    // Forgets the profile and its cache row (sign-out); the server keeps it.
    QCoro::Task<void> removeLocalWithClean();

    // The public address of the profile, from the configured template.
    QString url() const;
    // The host (with its port, when it has one) and path of `url`: what the user reads, without
    // scheme or query.
    QString displayUrl() const;
    // The host of `url` with ":port" when it names one.
    static QString siteOf(const QUrl& url);

    // "publish_profile_" and the user number.
    static QString cacheKey(qint64 userNumber);
    // The holder; none (with a warning) when it cannot be reached.
    static PublishProfileProvider* find();
    static PublishProfileProvider& read(const QObject* context = nullptr);
    static PublishProfileProvider& watch(QWidget* view);

signals:
    void changed();

private:
    std::optional<PublishProfileModel> m_profile;
};
