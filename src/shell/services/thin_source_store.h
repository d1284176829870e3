#pragma once

#include "shell/services/source_services.h"

#include <optional>

// The home page's source store until the source subsystem lands: the "source" box, looked up
// by "nid"; `init(fetch)` reads it again and, when it is empty and `fetch` is set, stores the
// sources of every known notebook from the server.
class ThinSourceStore : public SourceServices {
    Q_OBJECT
public:
    ThinSourceStore();

    // The start-up step "prepareSource": reads the box into the start-up buffer.
    static QCoro::Task<void> prepare();

    QList<SourceModel> list() const override { return m_list; }
    std::optional<SourceModel> selectedAudioSource() const override { return m_selected; }
    void setSelectedAudioSource(std::optional<SourceModel> source) override { m_selected = std::move(source); }
    QCoro::Task<void> initAudioDir() override;
    QCoro::Task<void> init(bool fetch) override;
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override;
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override;

private:
    static std::optional<QList<SourceModel>>& startupBuffer();
    static QCoro::Task<QList<SourceModel>> readBox();

    QList<SourceModel> m_list;
    std::optional<SourceModel> m_selected;
};
