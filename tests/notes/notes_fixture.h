/*
 * Gives note tests a known global state, JSON helpers and fakes for the services that notes depend
 * on. NotesTest::SetUp resets the shared singletons, points the preferences at a temporary file
 * and mounts a navigator widget; TearDown takes this apart again. In between, a test registers
 * fakes with installFake and puts providers in place with mountConfig or mountUser. Fakes answer
 * from public members, which the test fills in or inspects through the pointer it got back. A
 * derived fixture that overrides SetUp or TearDown has to call the one here.
 */
#pragma once

#include "data/models/note_model.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_keys.h"
#include "shell/services/export_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/output_services.h"
#include "shell/services/source_services.h"
#include "support/services/bare_services.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

namespace notestest {

using Json = nlohmann::ordered_json;

// Malformed text makes parse throw, so a typo in a test's JSON fails that test.
inline Json json(const char* text)
{
    return Json::parse(text);
}

inline NoteModel note(const char* text)
{
    return NoteModel::fromJson(Json::parse(text));
}

// The source store as the notes see it: a fixed first source per notebook id.
class FakeSourceServices : public testsupport::BareSourceServices {
public:
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override
    {
        // The explicit contains check matters because QHash::value would return a default-built
        // SourceModel for an unknown id, which would look like a real source.
        if (notebook.id && firstSources.contains(*notebook.id))
            return firstSources.value(*notebook.id);
        return std::nullopt;
    }
    std::optional<NotebookModel> currentNotebook() const override { return current; }
    QHash<qint64, SourceModel> firstSources;
    // The notebook open on the page.
    std::optional<NotebookModel> current;
};

class FakeNotebookServices : public testsupport::BareNotebookServices {
public:
    QList<NotebookModel> list() const override { return notebooks; }
    QList<NotebookModel> notebooks;
};

// Records what it was asked to convert and answers a tagged text, or fails when told to.
class FakeExportServices : public testsupport::BareExportServices {
public:
    QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles) override
    {
        // Recorded before the failure check, so a conversion that fails is still listed in calls.
        calls.append({ markdown, inlineStyles });
        // Thrown inside a coroutine, the exception is kept in the task and reaches the caller when
        // it awaits the result.
        if (fail)
            throw WException(QStringLiteral("error"), QStringLiteral("converter failed"));
        // The tag shows which style was asked for: "a" with inline styles becomes "<inline>a",
        // without them "<sheet>a".
        co_return (inlineStyles ? QStringLiteral("<inline>") : QStringLiteral("<sheet>")) + markdown;
    }
    QList<std::pair<QString, bool>> calls;
    bool fail = false;
};

class FakeOutputServices : public testsupport::BareOutputServices {
public:
    QList<WOptionItem> brainrotOptions() const override { return options; }
    QString speakerDisplayName(const PodcastItem& item) const override
    {
        return item.voiceId() == QLatin1String("alloy") ? QStringLiteral("Alloy") : item.voiceId();
    }
    QList<WOptionItem> options;
};

// English texts, private preferences, a mounted navigator; services back to their defaults.
class NotesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Services::resetForTests();
        WKeys::instance().resetForTests();
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        WI18n::instance().resetForTesting();
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        // A failure here leaves this SetUp only; a derived SetUp that called it goes on, though
        // googletest then skips the test body.
        ASSERT_TRUE(m_prefs.isValid());
        // The path has to be set before init, so that the preferences of the test stay inside the
        // temporary directory.
        WStorageUtils::resetForTests(m_prefs.filePath(QStringLiteral("prefs.json")));
        testsupport::await(WStorageUtils::init());
        m_navigator = std::make_unique<QWidget>();
        WKeys::instance().navigatorKey.mount(m_navigator.get());
    }

    void TearDown() override
    {
        // The mounted objects are destroyed first, so their destructors still find the keys,
        // services and storage they lived with.
        m_user.reset();
        m_config.reset();
        m_navigator.reset();
        WKeys::instance().resetForTests();
        Services::resetForTests();
        WStorageUtils::resetForTests();
    }

    // A configuration holder holding `config`.
    void mountConfig(const Json& config)
    {
        // The provider takes no argument and gets the map through storage, so the write must be
        // complete before it is built.
        testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), config));
        m_config = std::make_unique<WConfigProvider>();
        WKeys::instance().mount(m_config.get());
    }

    // The reference holds until TearDown or the next mountUser call, which replaces the provider.
    WUserProvider& mountUser()
    {
        m_user = std::make_unique<WUserProvider>();
        WKeys::instance().mount(m_user.get());
        return *m_user;
    }

    // Registers a fake in place of a service and hands it back.
    template <class Interface, class Fake> std::shared_ptr<Fake> installFake()
    {
        auto fake = std::make_shared<Fake>();
        Services::set<Interface>(fake);
        return fake;
    }

private:
    // Declared first and therefore destroyed last, after the widget and the providers.
    QTemporaryDir m_prefs;
    std::unique_ptr<QWidget> m_navigator;
    std::unique_ptr<WConfigProvider> m_config;
    std::unique_ptr<WUserProvider> m_user;
};

} // namespace notestest
