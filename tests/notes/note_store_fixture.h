#pragma once

#include "data/rest_fixture.h"
#include "support/services/bare_services.h"

#include "data/models/notebook_model.h"
#include "data/models/template_model.h"
#include "kit/store/w_disk_store.h"
#include "kit/w_day_utils.h"
#include "notes/store/note_provider.h"
#include "shell/services/notebook_services.h"
#include "shell/services/services.h"
#include "support/task_outcome.h"

#include <memory>
#include <vector>

namespace notestoretest {

using Json = nlohmann::ordered_json;
using testserver::LoggedRequest;
using testserver::Scripted;
using testsupport::await;
using testsupport::waitUntil;

// The notebook collection as far as the note store reads it.
class ListedNotebooks : public testsupport::BareNotebookServices {
public:
    QList<NotebookModel> list() const override { return notebooks; }
    QList<NotebookModel> notebooks;
};

// A record of the JSON text.
template <class T> T recordOf(const char* text)
{
    return T::fromJson(Json::parse(text));
}

inline NoteModel noteOf(const char* text)
{
    return recordOf<NoteModel>(text);
}
inline TemplateModel templateOf(const char* text)
{
    return recordOf<TemplateModel>(text);
}

// The ids of a list of records, in order.
template <class T> QList<std::optional<qint64>> recordIds(const QList<T>& list)
{
    QList<std::optional<qint64>> ids;
    for (const T& record : list)
        ids.append(record.id);
    return ids;
}

inline NotebookModel notebook(qint64 id)
{
    NotebookModel model;
    model.id = id;
    return model;
}

// The stand-in server, a signed-in user, notebooks 5 and 6 listed, the kit clock at `nowMs`.
class NoteStoreFixture : public resttest::RestFixture {
protected:
    void SetUp() override
    {
        resttest::RestFixture::SetUp();
        mountUser(QStringLiteral("user-login-12345678"));
        Services::resetForTests();
        notebooks = std::make_shared<ListedNotebooks>();
        notebooks->notebooks = { notebook(5), notebook(6) };
        Services::set<NotebookServices>(notebooks);
        WDayUtils::setClockForTesting([this] { return nowMs; });
    }

    void TearDown() override
    {
        WDayUtils::setClockForTesting({});
        Services::resetForTests();
        resttest::RestFixture::TearDown();
    }

    // What the notebook's disk store holds, in stored order.
    static QList<NoteModel> stored(qint64 nid)
    {
        const std::vector<NoteModel> records = await(NoteProvider::makeStore(nid)->getAll());
        return QList<NoteModel>(records.begin(), records.end());
    }

    static void store(qint64 nid, const QList<NoteModel>& notes)
    {
        await(NoteProvider::makeStore(nid)->setList(std::vector<NoteModel>(notes.begin(), notes.end())));
    }

    qint64 nowMs = 1'750'000'000'000;
    std::shared_ptr<ListedNotebooks> notebooks;
};

} // namespace notestoretest
