#pragma once

#include "data/net/rest/source_apis.h"
#include "data/net/rest/zub_track_apis.h"
#include "kit/config/w_config_provider.h"
#include "kit/user/w_user_provider.h"

#include "kit/request_fixture.h"

#include <memory>

namespace resttest {

using Json = nlohmann::ordered_json;
using kittest::exceptionOf;
using testserver::LoggedRequest;
using testserver::Reply;
using testserver::Scripted;

// Whether the task ends with a WException.
template <typename T> bool fails(QCoro::Task<T>&& task)
{
    return exceptionOf(std::move(task)).type != QStringLiteral("none");
}

// The stand-in server with the clients' shared state forgotten before and after each test.
class RestFixture : public kittest::ServerFixture {
protected:
    void SetUp() override
    {
        kittest::ServerFixture::SetUp();
        SourceApis::instance().resetForTests();
        SourceApis::instance().setHtmlToMarkdown({});
        ZubTrackApis::instance().resetForTests();
    }
    void TearDown() override
    {
        SourceApis::instance().resetForTests();
        ZubTrackApis::instance().resetForTests();
        m_config.reset();
        m_users.reset();
        kittest::ServerFixture::TearDown();
    }

    // Mounts a configuration holder that starts from `config`.
    void mountConfig(const Json& config)
    {
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), config));
        mountNavigator();
        m_config = std::make_unique<WConfigProvider>();
        WKeys::instance().mount(m_config.get());
    }

    // Signs in `loginId` (created now, so its storage id is its last 10 characters).
    void mountUser(const QString& loginId)
    {
        storeLoginId(loginId);
        testsupport::await(
            WStorageUtils::putMap(QStringLiteral("user"), Json { { "login_id", loginId.toStdString() } }));
        mountNavigator();
        m_users = std::make_unique<WUserProvider>();
        WKeys::instance().mount(m_users.get());
    }

    std::unique_ptr<WConfigProvider> m_config;
    std::unique_ptr<WUserProvider> m_users;
};

} // namespace resttest
