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

// The facade of outside services: the three object-store accounts built once from the remote
// configuration's enciphered credentials, object reads, and a video's details.
class ExternalApis {
public:
    static constexpr const char* kRegion = "us-west-2";

    // Built on first use from the mounted configuration holder (its defaults when none is
    // mounted). A credential that cannot be deciphered fails the construction, and the next
    // call tries again.
    static ExternalApis& instance();
    // Tests: the instance to hand out; null builds a fresh one on the next call.
    static void setInstanceForTests(std::unique_ptr<ExternalApis> apis);

    // Deciphers the read-and-write, read and transcription accounts; throws the decryption error.
    explicit ExternalApis(const ConfigProviderExtension& config);

    const WAws& readWriteAccount() const { return m_readWrite; }
    const WAws& readAccount() const { return m_read; }
    // Also the credentials of the streaming transcription client.
    const WAws& transcribeAccount() const { return m_transcribe; }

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
    WAws m_readWrite;
    WAws m_read;
    WAws m_transcribe;
};
