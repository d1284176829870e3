#pragma once

#include "data/models/output.h"
#include "data/models/source_model.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QStackedWidget;
class QScrollArea;

// A numbered round chip of the citation strip; the selected one is highlighted.
class CitationChip : public QWidget {
    Q_OBJECT
public:
    CitationChip(int index, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return QString::number(m_index + 1); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_index;
    bool m_selected = false;
};

// The passages an answer cites, one page per citation with its source, and numbered chips to
// jump between them. It reads only the open notebook's loaded sources and notes; it sends and
// changes nothing.
class CitationDialog : public QWidget {
    Q_OBJECT
public:
    // Share of the window's height the card's content may take.
    static constexpr double kContentHeightShare = 0.48;
    static constexpr double kStripMaxWidth = 220;

    CitationDialog(QList<Citation> citations, int selected, double contentMaxHeight, QWidget* parent = nullptr);

    // Opens the dialog over `context` at `index`; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, QList<Citation> citations, int index);
    // The source of each citation: the notebook's source of that id, else for a negative id the
    // notebook's note of the opposite id as a text source, else none.
    // The page dialog around `dialog`: a tap beside the card closes it.
    static QWidget* page(CitationDialog* dialog);
    static QList<std::optional<SourceModel>> resolveSources(const QList<Citation>& citations);

    int selected() const { return m_selected; }
    const QList<std::optional<SourceModel>>& sources() const { return m_sources; }
    QStackedWidget* pager() const { return m_pager; }
    // The chips "1", "2" ...; empty with one citation.
    QList<CitationChip*> chips() const { return m_chips; }
    QScrollArea* chipStrip() const { return m_strip; }

    // A chip: jumps to the page without animation.
    void handleTap(int index);
    // A swipe: the neighbouring page, when there is one.
    void swipe(int direction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void select(int index);
    void styleChips();

    QList<Citation> m_citations;
    QList<std::optional<SourceModel>> m_sources;
    int m_selected = 0;
    QStackedWidget* m_pager = nullptr;
    QScrollArea* m_strip = nullptr;
    QList<CitationChip*> m_chips;
    QPoint m_pressAt;
};
