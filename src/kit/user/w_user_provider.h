#pragma once

#include "kit/models/w_stat.h"
#include "kit/net/w_cancel_token.h"
#include "kit/user/w_user.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>

class QWidget;

// The current user: restored from the preferences at construction, created or refreshed
// through UserApis, kept in step with the preferences "login_id" and "user".
class WUserProvider : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // The stored user becomes current only when the stored "login_id" is not empty and equals
    // its login id exactly (letter case counts).
    explicit WUserProvider(QObject* parent = nullptr);

    const std::optional<WUser>& user() const { return m_user; }
    WStat stat() const { return m_stat; }

    // Signs in or refreshes. Yields none at once while another create runs; a failure leaves
    // `stat` at error and reaches the caller.
    QCoro::Task<std::optional<WUser>> create(WCancelTokenPtr cancelToken = {}, std::optional<Json> payload = {});
    // `create` without payload: the server answers with the stored login id's account.
    QCoro::Task<std::optional<WUser>> getProfile(WCancelTokenPtr cancelToken = {});
    // Makes the user current; stores "login_id" (lower case) and "user" without waiting.
    void setUser(WUser user);
    // Removes "user", then "login_id"; the user becomes none. `stat` stays.
    QCoro::Task<void> logout();
    // A successful migration makes its user current.
    QCoro::Task<MigrationResult> migration(Json payload, WCancelTokenPtr cancelToken = {});
    // Without a current user nothing happens. After the server accepted the field it is set on
    // the in-memory user only (no store, no notification); a failure leaves the user unchanged.
    QCoro::Task<void> updateStatus(WNum status);
    QCoro::Task<void> updateLang(QString lang);
    QCoro::Task<void> increaseProcessCount();

    bool isUnset() const { return m_stat == WStat::unset; }
    bool isError() const { return m_stat == WStat::error; }
    bool shouldInit() const { return isError() || isUnset(); }
    bool hasSetup() const;
    QString loginChannel() const;
    bool isSkipLogin() const { return loginChannel() == QLatin1String("skip"); }
    bool isSkipLoginUser() const;
    // The sign-in provider the user record names, translated ("Apple", "Google", "Email", guest);
    // empty when the record names none (a guest made on this device still shows as a guest).
    QString displayLoginChannel() const;
    std::optional<QString> email() const;
    // The login id, or its last 9 characters when longer.
    QString displayId() const;
    // The per-user name of folders and objects: the login id's last 10 characters (8 for users
    // created before 20 September 2025, local midnight), characters outside [A-Za-z0-9] as "_".
    QString storageId() const;
    // Creation time in ms since the epoch; now (kit clock) without user or date.
    qint64 createTs() const;

    static WUserProvider* find();
    static WUserProvider& read(const QObject* context = nullptr);
    static WUserProvider& watch(QWidget* view);

signals:
    void changed();

private:
    std::optional<qint64> createdMs() const;

    std::optional<WUser> m_user;
    WStat m_stat = WStat::unset;
    // Moves on at each sign-out: an answer asked for before it belongs to the signed-out user.
    quint64 m_session = 0;
};
