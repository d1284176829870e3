#pragma once

#include "data/net/external/external_apis.h"
#include "data/rest_fixture.h"

#include "stand_in_video_site.h"

namespace videotest {

using resttest::Json;
using testserver::LoggedRequest;
using testserver::Reply;
using testserver::Scripted;
using testserver::StandInCaptionTrack;
using testserver::StandInVideoSite;
using testsupport::exceptionOf;

// The stand-in server as the product server and as the video site.
class VideoSiteFixture : public resttest::RestFixture {
protected:
    void SetUp() override
    {
        resttest::RestFixture::SetUp();
        ExternalApis::setVideoSiteBase(server.baseUrl());
    }
    void TearDown() override
    {
        // The short-link address is reset too, in case a test has set it.
        ExternalApis::setVideoSiteBase(std::nullopt);
        ExternalApis::setVideoShortLinkBase(std::nullopt);
        resttest::RestFixture::TearDown();
    }

    StandInVideoSite& site() { return server.videoSite(); }

    // The caption starts at 1.5 seconds, which is read back as start 1 and start_ms 1000.
    static StandInCaptionTrack track(const char* language, const char* kind, const char* text)
    {
        return { QString::fromLatin1(language), QString::fromLatin1(kind),
            StandInVideoSite::captionXml({ { QStringLiteral("1.5"), QString::fromUtf8(text) } }) };
    }

    // The track positions whose caption XML was asked for, in order.
    QList<int> fetchedTracks() const
    {
        QList<int> positions;
        for (const LoggedRequest& r : server.requests(QStringLiteral("/api/timedtext")))
            positions.append(r.queryValue(QStringLiteral("i")).toInt());
        return positions;
    }
};

} // namespace videotest
