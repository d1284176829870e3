#pragma once

#include "notebook_actions_fixture.h"
#include "support/services/bare_services.h"

#include "kit/async/spawn.h"
#include "notebooks/timeline/timeline_page.h"
#include "shell/services/chat_services.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>

#include <ctime>

namespace timelinetest {

using namespace nbactionstest;

// The process time zone for the test's span.
class TimelineTz {
public:
    explicit TimelineTz(const char* zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimelineTz()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// The assistant page it was asked for, as a plain label that notes its parameters.
class TimelineChat : public testsupport::BareChatServices {
public:
    QWidget* buildRagPage(const RagPageParams& params, QWidget* parent) override
    {
        asked.append(params);
        auto* page = new QLabel(QStringLiteral("assistant"), parent);
        page->setObjectName(QStringLiteral("ragPage"));
        page->setMinimumSize(400, 300);
        return page;
    }
    QList<RagPageParams> asked;
};

// A notebook created at `created` (UTC) with a snippet.
inline NotebookModel timelineNotebook(qint64 id, std::optional<WDateTime> created, std::optional<QString> snippet,
    const QString& title = {})
{
    NotebookModel model = notebook(id, title.isEmpty() ? QStringLiteral("Notebook %1").arg(id) : title);
    model.created_time = created;
    model.snippet = snippet;
    return model;
}

// The notebook actions' fixture in Tokyo time (local days differ from UTC days), with the
// assistant page recorded.
class TimelineFixture : public NotebookActionsFixture {
protected:
    void SetUp() override
    {
        NotebookActionsFixture::SetUp();
        chat = std::make_shared<TimelineChat>();
        Services::set<ChatServices>(chat);
    }

    // The page over the store as it stands, pushed as a page of the navigator.
    TimelinePage* open(QSize size = QSize(900, 700))
    {
        root->resize(size);
        auto* page = new TimelinePage;
        testsupport::watch(WNavigatorUtils::push(host, page, { .name = QStringLiteral("timeline") }));
        kittest::drainEvents();
        return page;
    }

    static QStringList texts(const QWidget* view, const QString& name)
    {
        QStringList out;
        for (const WText* text : view->findChildren<WText*>(name))
            out.append(text->text());
        return out;
    }

    TimelineTz tz { "Asia/Tokyo" };
    std::shared_ptr<TimelineChat> chat;
};

} // namespace timelinetest
