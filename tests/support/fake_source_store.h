/*
 * Keeps a source list in memory, filled from a disk box and, when that is empty, from the server.
 * The server request is built from the notebooks the registered NotebookServices lists, so that
 * service has to be registered and loaded before init(true) is called. Lookups by notebook scan
 * the in-memory list and never touch the disk. As the list is replaced before changed() is
 * emitted, listeners see the new sources.
 */
#pragma once

#include "data/extensions/source_model_extension.h"
#include "data/net/rest/source_apis.h"
#include "kit/store/w_disk_store.h"
#include "kit/w_path_utils.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"
#include "support/services/bare_services.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <optional>
#include <vector>

namespace testsupport {

// A small source store for tests of the subsystems below the source one: the "source" box,
// looked up by "nid". prepare() reads the box for the next store built, as start-up does;
// init(fetch) reads it again and, when it is empty and `fetch` is set, stores the sources of every
// known notebook from the server.
class FakeSourceStore : public testsupport::BareSourceServices {
public:
    FakeSourceStore()
    {
        // Taken once: the first store built after prepare() gets the records, later ones start
        // empty.
        if (startupBuffer()) {
            m_list = *startupBuffer();
            startupBuffer().reset();
        }
    }

    static QCoro::Task<void> prepare() { startupBuffer() = co_await readBox(); }

    QList<SourceModel> list() const override { return m_list; }
    std::optional<SourceModel> selectedAudioSource() const override { return m_selected; }
    void setSelectedAudioSource(std::optional<SourceModel> source) override { m_selected = std::move(source); }

    QCoro::Task<void> initAudioDir() override
    {
        const QString documents = WPathUtils::instance().applicationDirectoryPath();
        // An unset or root path is skipped, which keeps the folder from being created in the
        // working directory or at the top of the file system. An existing folder is no error for
        // mkpath().
        if (!documents.isEmpty() && documents != QLatin1String("/"))
            QDir(documents).mkpath(QStringLiteral("audios"));
        co_return;
    }

    QCoro::Task<void> init(bool fetch) override
    {
        QList<SourceModel> list = co_await readBox();
        if (list.isEmpty() && fetch) {
            nlohmann::ordered_json ids = nlohmann::ordered_json::array();
            // Notebooks without an id cannot be asked for. With none left, no request is sent and
            // the list stays empty.
            for (const NotebookModel& notebook : Services::get<NotebookServices>().list())
                if (notebook.id)
                    ids.push_back(*notebook.id);
            if (!ids.empty()) {
                list = co_await SourceApis::getList(query(ids));
                // Empty results are not written, so the box stays as it was and a later init(true)
                // asks again.
                if (!list.isEmpty())
                    co_await box().setList(std::vector<SourceModel>(list.begin(), list.end()));
            }
        }
        m_list = list;
        emit changed();
    }

    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override
    {
        QList<SourceModel> sources;
        for (const SourceModel& source : m_list)
            if (notebook.id && source.nid == notebook.id)
                sources.append(source);
        return sources;
    }

    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override
    {
        // The first match in list order, under the same rule for a missing id as above.
        for (const SourceModel& source : m_list)
            if (notebook.id && source.nid == notebook.id)
                return source;
        return std::nullopt;
    }

private:
    static WDiskStore<SourceModel> box()
    {
        // Records are keyed by source id, so storing the same id twice keeps the later one;
        // sources without an id share key "0".
        return WDiskStore<SourceModel>(
            QStringLiteral("source"),
            [](const SourceModel& source) { return NoteSourceModelExtension::toRequest(source); },
            [](const nlohmann::ordered_json& json) { return NoteSourceModelExtension::fromRequest(json); },
            [](const SourceModel& source) { return QString::number(source.id.value_or(0)); });
    }
    // Built outside the coroutine: g++ 12 cannot keep an initializer list in a coroutine frame.
    static nlohmann::ordered_json query(nlohmann::ordered_json ids)
    {
        nlohmann::ordered_json query = nlohmann::ordered_json::object();
        // Ids 3 and 7 give {"notebooks":[3,7]}.
        query["notebooks"] = std::move(ids);
        return query;
    }
    static std::optional<QList<SourceModel>>& startupBuffer()
    {
        // Shared by the whole process, so records nobody picked up pass to the next store built.
        static std::optional<QList<SourceModel>> buffer;
        return buffer;
    }
    static QCoro::Task<QList<SourceModel>> readBox()
    {
        const std::vector<SourceModel> records = co_await box().getAll();
        co_return QList<SourceModel>(records.begin(), records.end());
    }

    QList<SourceModel> m_list;
    std::optional<SourceModel> m_selected;
};

} // namespace testsupport
