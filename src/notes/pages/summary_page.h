#pragma once

#include "data/models/note_model.h"
#include "data/models/source_model.h"

#include <nlohmann/json_fwd.hpp>

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class NoteMixin;
class PageLayout;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class SummaryGeneration;
class WFadingScrollView;

// One text note on a page of its own: the note while it is generated and afterwards, with its
// actions (edit, regenerate, copy, translate, export, the overflow menu), the sources it cites
// and the Stop control of a running generation. The generation itself lives in a
// SummaryGeneration that outlives the page when it closes mid-stream.
class SummaryPage : public QWidget {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QString& link)>;

    // `request`, when given, is sent as soon as the page exists.
    SummaryPage(NoteModel note, const nlohmann::ordered_json* request = nullptr, LinkHandler onTapLink = {},
        QWidget* parent = nullptr);
    ~SummaryPage() override;

    // The streaming copy while generating or before the note has a server id; else the note
    // store's entry with the same key.
    NoteModel displayedNote() const;
    SummaryGeneration* generation() const { return m_generation; }
    NoteMixin* mixin() const { return m_mixin; }
    PageLayout* layout() const { return m_layout; }
    // The Markdown view of the note text.
    QWidget* markdownView() const { return m_markdown; }
    QWidget* pendingView() const { return m_pending; }
    QWidget* errorView() const { return m_error; }
    QWidget* stopControl() const { return m_stop; }
    QWidget* actions() const { return m_actions; }
    QWidget* tailing() const { return m_tailing; }
    QWidget* citations() const { return m_citations; }
    WFadingScrollView* scrollView() const { return m_scroll; }
    // Whether the thin scroll bar is on (text longer than 3000 characters).
    bool hasScrollBar() const { return m_scrollBar; }
    // Which view the content area shows: "loading", "error" or "text".
    QString contentState() const;

    QCoro::Task<void> handleAction(QString id, NoteModel note);
    QCoro::Task<void> handleRegenerate(NoteModel note);
    QCoro::Task<void> handleCitationRegenerate(nlohmann::ordered_json request);
    QCoro::Task<void> handleTranslate(NoteModel note);
    void handleTapCitation(int index);

    // The text shown for a citation: the cited source (`source_id`), else the open notebook's
    // first source; the transcript segment whose span holds the citation's start, else the
    // source's script; empty without a source.
    static QString citationPreview(const Citation& citation);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildView(const NoteModel& note);
    // Builds the views again in the theme and the language now in force.
    void applyLook();
    void scheduleRefresh();
    void refresh();
    void rebuildScroll(bool creating, bool scrollBar);
    void rebuildCitations(const QList<Citation>& citations);
    void placeStop();

    SummaryGeneration* m_generation = nullptr;
    LinkHandler m_onTapLink;
    NoteMixin* m_mixin = nullptr;
    PageLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_pending = nullptr;
    QWidget* m_error = nullptr;
    QWidget* m_errorText = nullptr;
    QWidget* m_textHolder = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_markdown = nullptr;
    QWidget* m_citations = nullptr;
    WFadingScrollView* m_scroll = nullptr;
    QWidget* m_actions = nullptr;
    QWidget* m_tailing = nullptr;
    QWidget* m_stop = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QString m_tailingKey;
    int m_citationCount = -1;
    bool m_scrollCreating = false;
    bool m_scrollBar = false;
};
