#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DpContentSourceNotes;
class SourceProvider;

// The notebook page's content host: the content view fed with the open notebook's sources from
// the source store (following every change of the store), and, when the page gives one, the
// floating bottom bar laid over the content's foot.
class DpContent : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // The content view's identity: a new key makes a new view.
        QString contentKey;
        NotebookModel notebook;
        bool isCreate = false;
        bool macEmbedded = false;
        std::function<void(const QString&)> onTapSuggestion {};
        // The page's bottom bar; the host takes it over.
        QWidget* bottom = nullptr;
    };

    explicit DpContent(Params params, QWidget* parent = nullptr);

    // The page's rebuild: the same key feeds the view the new inputs, another key replaces it.
    void setParams(Params params);
    DpContentSourceNotes* content() const { return m_content; }
    QWidget* bottom() const { return m_bottom; }
    // The open notebook's sources in the source store's order; none while no store is mounted.
    static QList<SourceModel> openSources();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void feed();
    void placeBottom();

    Params m_params;
    QPointer<SourceProvider> m_sources;
    DpContentSourceNotes* m_content = nullptr;
    QPointer<QWidget> m_bottom;
};
