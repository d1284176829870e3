#pragma once

#include "data/models/youtube_detail_model.h"
#include "kit/crypto/w_aws.h"
#include "kit/net/w_cancel_token.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

class ConfigProviderExtension;

// The facade of outside services: the three object-store accounts built from the remote
// configuration's enciphered credentials, object reads, and a video's details.
class ExternalApis {
public:
    static constexpr const char* kRegion = "us-west-2";

    // Built on first use from the mounted configuration holder (its defaults when none is
    // mounted). Nothing is deciphered here: each account is built when first needed.
    static ExternalApis& instance();
    // Tests: the instance to hand out; null builds a fresh one on the next call.
    static void setInstanceForTests(std::unique_ptr<ExternalApis> apis);

    // Keeps the enciphered texts of the read-and-write, read and transcription accounts.
    explicit ExternalApis(const ConfigProviderExtension& config);

    // Each deciphers its account on first use and keeps it. A missing or undecipherable
    // credential throws a WException and disables only that account (and the roads that need it).
    const WAws& readWriteAccount() const;
    const WAws& readAccount() const;
    // Also the credentials of the streaming transcription client.
    const WAws& transcribeAccount() const;

    // The cloud speech service's key document: "google_credential" deciphered with the salt and IV
    // as stored (not reversed), anew on every call. Missing or undecipherable: a WException.
    QString _googleCredential() const;

    // The account a stored object's URL belongs to: the longer bucket name is tested first, so a
    // name contained in the other never captures the other's URLs; a URL naming neither goes to
    // the account whose name is tested second.
    const WAws& accountOf(const QString& url) const;
    // GetObject of the URL's object key on its account; the store's errors reach the caller.
    QCoro::Task<QByteArray> getFile(QString url) const;

    // The video's details from the site's oEmbed answer. With a time-out, a request that times out
    // falls back to the product server when "enable_fetch_youtube_from_remote" is on (off when no
    // configuration holder is mounted). Other failures reach the caller.
    static QCoro::Task<YoutubeDetailModel> getYoutubeDetails(
        QString videoId, WCancelTokenPtr cancelToken = {}, std::optional<int> timeoutMs = std::nullopt);
    // GET "/youtube" {type: "detail", video_id} on the product server.
    static QCoro::Task<YoutubeDetailModel> getYoutubeDetailsFromRemote(QString videoId);

    // The video site's scheme and host, "https://www.youtube.com" unless changed (tests). Its
    // oEmbed endpoint and watch pages live there.
    static QString videoSiteBase();
    static void setVideoSiteBase(std::optional<QString> base);
    // The scheme and host of the site's short links, "https://youtu.be" unless changed (tests).
    static QString videoShortLinkBase();
    static void setVideoShortLinkBase(std::optional<QString> base);
    // The public watch-page endpoint; a video's page is this followed by "?v=" and its id.
    static QString watchPageEndpoint();
    // The oEmbed address of a video's watch page.
    static QString oembedUrl(const QString& videoId);

private:
    // One account: its enciphered texts until first used, then the deciphered account.
    struct Account {
        QString name;
        QString pk;
        QString sk;
        QString salt;
        QString iv;
        QString bucket;
        mutable std::optional<WAws> built;
    };
    const WAws& build(const Account& account) const;

    Account m_readWrite;
    Account m_read;
    Account m_transcribe;
    QString m_googleCredential;
    QString m_googleCredentialSalt;
    QString m_googleCredentialIV;
};
