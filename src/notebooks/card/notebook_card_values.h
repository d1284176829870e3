#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "ui_kit/controls/w_context_menu.h"

#include <QList>
#include <QString>

#include <optional>

// One picture of a card: what `WImage` loads, the address tried when it fails and its cache key.
struct NotebookCardPicture {
    QString source;
    std::optional<QString> fallbackUrl;
    std::optional<QString> cacheKey;
    bool operator==(const NotebookCardPicture&) const = default;
};

// The body of a card, chosen by the first rule that applies (`rule` 1 to 9; 0 is rule 3, no body).
struct NotebookCardBody {
    enum class Kind {
        none,
        banner, // the text above the three banner pictures
        pictures, // a strip of pictures
        text, // a text, highlighted by the search term
        pdfCover, // the cover of an uploaded PDF
        video, // a video link: its details decide what shows
    };
    int rule = 0;
    Kind kind = Kind::none;
    QString text;
    // Drawn in the system red.
    bool red = false;
    int maxLines = 4;
    QList<NotebookCardPicture> pictures;
};

// How a card is resolved into plain values: pin control, time, title window, body and menu.
// Pure functions of the notebook, its sources, the search term and the home page's state.
struct NotebookCardValues {
    enum class PinKind { clear, spinner, star };

    PinKind pin = PinKind::star;
    bool pinned = false;
    QString timeText;
    // None when the card shows no title line.
    std::optional<QString> title;
    NotebookCardBody body;
    // The context menu; empty in selection mode, where the card has none.
    QList<WContextMenuItemV2> menu;

    struct Inputs {
        QString searchText;
        NotebookModel notebook;
        std::optional<SourceModel> firstSource;
        QList<SourceModel> sources;
        bool selectionMode = false;
        bool recorderIdle = true;
    };
    static NotebookCardValues resolve(const Inputs& inputs);

    // The banner entry of the home page.
    static constexpr qint64 kBannerId = -101;
    static constexpr int kMaxPictures = 4;

    // The title from the search match onwards with "..." in front, once the match sits at 12 or
    // later in a title of 40 characters or more.
    static QString titleWindow(const QString& title, const QString& term);
    // The snippet rule of the card's texts: from 8 before the match (32 near the end) with "..."
    // in front; whole when the start would be below 3.
    static QString snippetWindow(const QString& text, const QString& term);
    // A source text as the card shows it: no "#" or "*", line breaks as blanks, trimmed.
    static QString cleanText(const QString& text);

    // The menu items of the notebook without "select", built once per (stat, is_local) for the run.
    static const QList<WContextMenuItemV2>& cachedMenuItems(const NotebookModel& notebook);
    static QString menuCacheKey(const NotebookModel& notebook);
    static int menuCacheSize();

    // The body of a single-source card (rule 9) of `source`.
    static NotebookCardBody sourceContent(const SourceModel& source, const QString& term);
    // The text of `source` (or `text` when given) for the snippet views.
    static NotebookCardBody textContent(const SourceModel& source, const std::optional<QString>& text, const QString& term);
    // The audio form: status texts, else the transcript's snippet on 4 lines.
    static NotebookCardBody audioContent(const SourceModel& source, const QString& term);
    // Under a video's thumbnail: the first segment holding the term as "start: text", else the
    // whole transcript, on its first line; none without a term found in the transcript.
    static std::optional<QString> videoSearchLine(const SourceModel& source, const QString& term);
};
