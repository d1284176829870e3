/*
 * Keeps one content view in a layout and feeds it the notebook with the source store's current
 * list. A store change or a call to setParams() ends in feed(), which passes new inputs to the
 * view, unless a new contentKey replaces the view outright. The bottom bar stays out of the
 * layout: it is a sibling above the view, so it is positioned by hand on each resize and after new
 * parameters.
 */
#include "notebooks/content/dp_content.h"

#include "notebooks/content/dp_content_source_notes.h"
#include "sources/store/source_provider.h"

#include <QVBoxLayout>

DpContent::DpContent(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sources = SourceProvider::find();
    if (m_sources)
        connect(m_sources, &SourceProvider::changed, this, [this] { feed(); });
    m_content = new DpContentSourceNotes({ .notebook = m_params.notebook,
                                             .sources = openSources(),
                                             .isCreate = m_params.isCreate,
                                             .macEmbedded = m_params.macEmbedded,
                                             .onTapSuggestion = m_params.onTapSuggestion },
        this);
    layout->addWidget(m_content);
    m_bottom = m_params.bottom;
    if (m_bottom) {
        m_bottom->setParent(this);
        m_bottom->raise();
        m_bottom->show();
    }
}

QList<SourceModel> DpContent::openSources()
{
    const SourceProvider* store = SourceProvider::find();
    return store ? store->currentList() : QList<SourceModel>();
}

void DpContent::setParams(Params params)
{
    // Compared before the move below, which overwrites the key of the view now shown.
    const bool newView = params.contentKey != m_params.contentKey;
    QWidget* bottom = params.bottom;
    m_params = std::move(params);
    if (bottom != m_bottom) {
        // The host owns the bar it was given, so a bar that is swapped out is destroyed here; one
        // already destroyed elsewhere reads as null.
        delete m_bottom.data();
        m_bottom = bottom;
        if (m_bottom) {
            m_bottom->setParent(this);
            m_bottom->show();
        }
    }
    if (newView) {
        auto* fresh = new DpContentSourceNotes({ .notebook = m_params.notebook,
                                                   .sources = openSources(),
                                                   .isCreate = m_params.isCreate,
                                                   .macEmbedded = m_params.macEmbedded,
                                                   .onTapSuggestion = m_params.onTapSuggestion },
            this);
        // replaceWidget() hands back the old layout item, which the caller must delete; the old
        // view itself is not deleted with it and goes through deleteLater(), so a call still
        // running inside it can finish.
        delete layout()->replaceWidget(m_content, fresh);
        m_content->hide();
        m_content->deleteLater();
        m_content = fresh;
    } else {
        feed();
    }
    // A fresh view is created after the bar and would be stacked on top of it.
    if (m_bottom)
        m_bottom->raise();
    placeBottom();
}

// A feed re-checks every card: the view is fed only when what it shows changed.
void DpContent::feed()
{
    QList<SourceModel> sources = openSources();
    const DpContentSourceNotes::Params& shown = m_content->params();
    if (shown.notebook == m_params.notebook && shown.sources == sources && shown.isCreate == m_params.isCreate
        && shown.macEmbedded == m_params.macEmbedded)
        return;
    m_content->setParams({ .notebook = m_params.notebook,
        .sources = std::move(sources),
        .isCreate = m_params.isCreate,
        .macEmbedded = m_params.macEmbedded,
        .onTapSuggestion = m_params.onTapSuggestion });
}

void DpContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBottom();
}

void DpContent::placeBottom()
{
    if (!m_bottom)
        return;
    // A bar of fixed height (as the page's is) keeps it; any other takes what it asks for.
    const int height = m_bottom->maximumHeight() < QWIDGETSIZE_MAX ? m_bottom->maximumHeight() : m_bottom->sizeHint().height();
    // With a host 800 high and a bar fixed at 80, the bar starts at 720 and spans the full width.
    m_bottom->setGeometry(0, this->height() - height, width(), height);
}
