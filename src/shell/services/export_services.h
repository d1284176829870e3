#pragma once

#include "data/models/notebook_model.h"
#include "data/models/post_model.h"
#include "data/models/source_model.h"
#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"
#include "shell/services/services.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class QWidget;

// What a Markdown view on screen shows.
struct MarkdownViewParams {
    QString text;
    std::optional<WTextStyle> style {}; // none: the theme's body style
    bool selectable = false;
    // Text from outside (a web page): HTML in it is shown as text, nothing is loaded.
    bool untrusted = false;
    // Heading styles, level 1 first; a missing or unset entry: the view's own for that level.
    std::array<std::optional<WTextStyle>, 6> headingStyles {};
    // Colour of level-1 and level-2 headings; none: the view's own.
    std::optional<WColor> highlineColor {};
    std::optional<WColor> linkColor {}; // none: the theme's link colour
    std::function<void(const QString& target)> onTapLink {};
};

// What the lower subsystems use of rendering, export and publishing.
class ExportServices : public QObject {
    Q_OBJECT
public:
    // An HTML page of the Markdown: with `inlineStyles` the body carries the class
    // "markdown-body" and inline styles, else the body is wrapped in a "markdown-body" block and
    // styled by a sheet in the head. May raise.
    virtual QCoro::Task<QString> markdownToHtmlString(QString markdown, bool inlineStyles = true) = 0;
    // PNG bytes of the image with the product handle at the bottom
    // right.
    virtual QCoro::Task<QByteArray> addWatermark(QByteArray image) = 0;
    // The save of the Markdown editor page: the trimmed text and a way to close the page (safe
    // once it is gone). A failure is shown on the page, which stays open with the text.
    using MarkdownEditorSave = std::function<QCoro::Task<void>(QString text, std::function<void()> closePage)>;
    // The Markdown editor page titled `title` over `text`, opened over `context`; completes when
    // it closes.
    virtual QCoro::Task<void> editMarkdown(QWidget* context, QString title, QString text, MarkdownEditorSave onSave) = 0;
    // Renders the Markdown as a PDF named `fileName` and hands it to the share sheet. Never
    // fails its caller: a failure is one toast.
    virtual QCoro::Task<void> convertAndShare(QString markdown, std::optional<QString> date,
        std::optional<QString> title, QString fileName, bool withWatermark) = 0;
    // The same for blocks of plain lines (quiz notes).
    virtual QCoro::Task<void> convertPlainTextAndShare(QList<QStringList> blocks, std::optional<QString> date,
        std::optional<QString> title, QString fileName, bool withWatermark) = 0;
    // Renders the Markdown as a PDF document (with `printLayout`, laid out for paper) and yields
    // its bytes.
    virtual QCoro::Task<QByteArray> convert(QString markdown, std::optional<QString> date,
        std::optional<QString> title, bool withWatermark, bool printLayout) = 0;
    // The profile cached for the user, kept; none when nothing is cached.
    virtual QCoro::Task<std::optional<PublishProfileModel>> initPublishProfile() = 0;
    // Reads the profile by id 0 from the server and keeps it.
    virtual QCoro::Task<std::optional<PublishProfileModel>> getPublishProfile() = 0;
    // The profile held now, without asking anyone; none when none is held.
    virtual std::optional<PublishProfileModel> currentPublishProfile() const = 0;
    // The app's Markdown view, without remote resources.
    virtual QWidget* buildMarkdownView(const MarkdownViewParams& params, QWidget* parent) = 0;
    // Gives a view of buildMarkdownView a new text; one that extends the shown text is appended
    // and drawn at most once per frame.
    virtual void setMarkdownText(QWidget* view, const QString& text) = 0;
    // The notebook share sheet for the notebook and its source (none: the notebook alone), not
    // waited for.
    virtual void showNotebookShareSheet(
        QWidget* context, const NotebookModel& notebook, const std::optional<SourceModel>& source) = 0;
    // The closable bottom sheet that shares a live-recorded source's transcript by web link.
    virtual QWidget* buildLiveTranscriptShareSheet(const SourceModel& source, QWidget* parent) = 0;

    // --- The sharing and publishing views the notebook actions open.

    // The transcript share sheet of the notebook's source; completes when it closes.
    virtual QCoro::Task<void> showTranscriptShareSheet(QWidget* context, NotebookModel notebook, SourceModel source) = 0;
    // The compact sheet that exports the whole notebook (text, PDF, print); completes when it
    // closes.
    virtual QCoro::Task<void> showFullNotebookShareSheet(QWidget* context, NotebookModel notebook, SourceModel source) = 0;
    // The page that creates the publishing profile: true once one was created.
    virtual QCoro::Task<bool> showPublishNamespacePage(QWidget* context) = 0;
    // The post kinds sheet: "slide", "podcast" or "blog", or none.
    virtual QCoro::Task<std::optional<QString>> showPublishOptionsSheet(QWidget* context) = 0;
    // The publishing space page; given a post (one just created) it opens that post at once.
    virtual QCoro::Task<void> showPublishDetailsPage(QWidget* context, std::optional<PostModel> post) = 0;
};

