#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "ui_kit/sheets/transcript_sheet.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class MyExpansionTile;
class PageLayout;
class SourceDetails;
class QVBoxLayout;

// The sources of one notebook in full: the content view of the one source, or a list of open
// tiles when there are several (built as they come near the viewport, as a notebook may hold any
// number). It follows the source store and rebuilds when the store notifies.
class SourceDetailsPage : public QWidget {
    Q_OBJECT
public:
    // The chosen action with its export options: the popup menu's choices come with the
    // defaults (no timestamps, watermark, title), the share sheet's with what the user chose.
    using OnAction = std::function<void(const TranscriptSheetResult& choice)>;

    SourceDetailsPage(SourceModel source, NotebookModel notebook, OnAction onAction, QWidget* parent = nullptr);

    // The notebook's display title.
    QString title() const;
    // What the frame shows now.
    QString shownTitle() const { return m_shownTitle; }
    const SourceModel& currentSource() const { return m_current; }
    const QList<SourceModel>& sources() const { return m_sources; }
    PageLayout* frame() const { return m_frame; }
    // The trailing control, or nullptr when the notebook has more than 3 sources.
    QWidget* tailing() const { return m_tailing; }
    SourceDetails* singleView() const { return m_single; }
    // The tiles of the list built now (those near its viewport), in order.
    QList<MyExpansionTile*> tiles() const;
    QStringList tileTitles() const { return m_tileTitles; }
    // The popup menu's items (ids), empty for the share-sheet control.
    QStringList menuIds() const { return m_menuIds; }
    QStringList menuTitles() const { return m_menuTitles; }

    QCoro::Task<void> handleTapSpeaker(QString name, int index, QStringList names);
    void handleDeleteImage(const SourceImage& image, int index, const QList<SourceImage>& images,
        std::optional<SourceModel> source = std::nullopt);
    void handleTapImage(int index, const QList<SourceImage>& images);
    // What the ellipsis control does: the share sheet over the page.
    QCoro::Task<void> openShareSheet();

private:
    void rebuild();
    QWidget* buildTailing(const SourceModel& source);
    QWidget* buildList();
    QWidget* buildListEntry(const SourceModel& source, int index);
    QWidget* buildTileBody(const SourceModel& source);

    SourceModel m_source;
    NotebookModel m_notebook;
    OnAction m_onAction;
    SourceModel m_current;
    QList<SourceModel> m_sources;
    QString m_shownTitle;
    QVBoxLayout* m_layout = nullptr;
    PageLayout* m_frame = nullptr;
    QWidget* m_tailing = nullptr;
    SourceDetails* m_single = nullptr;
    // By source, null until the tile is built (and again once the list lets it go).
    QList<QPointer<MyExpansionTile>> m_tiles;
    quint64 m_listSerial = 0;
    QStringList m_tileTitles;
    QStringList m_menuIds;
    QStringList m_menuTitles;
    QSet<QString> m_closedTiles;
};
