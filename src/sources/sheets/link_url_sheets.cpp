/*
 * Asks for a link in a one-field sheet and carries it on to the point where a source can be made
 * of it. The base constructor puts heading, field and description into an action sheet; its button
 * and the Enter key both end in the virtual submit(), which each subclass answers by spawning its
 * submitTask() coroutine. The video sheet only parses the text and reports link and id. The
 * website sheet either reads and summarises the page under a loading overlay or leaves the link to
 * handleFile(), which downloads it and emits an event. The coroutines can outlive the sheet, so
 * they hold a QPointer and test it after a wait.
 */
#include "sources/sheets/link_url_sheets.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/download/download_utils.h"
#include "data/net/download/google_drive_utils.h"
#include "data/net/rest/source_apis.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_path_utils.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/file_utils.h"
#include "sources/video/youtube_video_url.h"
#include "sources/views/source_views.h"
#include "sources/web/web_utils.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The page read waits this long before it offers to cancel.
constexpr int kLinkSheetCancelDelayMs = 8000;
// The sheet's closing animation runs before the home page takes the file.
constexpr int kLinkSheetCloseWaitMs = 300;

QLabel* linkSheetLabel(const QString& text, const WTextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // QLabel would otherwise guess the format and could render a text that looks like markup as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    // A style without a colour of its own falls back to the theme's text colour.
    palette.setColor(QPalette::WindowText, style.color.value_or(myColorTheme().text).toQColor());
    label->setPalette(palette);
    return label;
}

void linkSheetToast(std::exception_ptr error)
{
    WLoadingUtils::showToast(WException::from(error).message);
}

} // namespace

// The lambdas call submit() only once the object is fully built, so the call reaches the subclass;
// called from this constructor it would hit the pure virtual. The button starts with the "paste"
// text because the field starts empty, and refreshLabel() takes over from the first change on.
LinkUrlSheet::LinkUrlSheet(const Texts& texts, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(qRound(20_w), qRound(8_h), qRound(20_w), qRound(8_h));
    column->setSpacing(qRound(12_h));
    column->addWidget(linkSheetLabel(texts.heading, myTextTheme().titleMediumHighlight(), body));

    m_field = SourceTextField(QString(), texts.placeholder, body);
    m_field->setObjectName(QStringLiteral("linkField"));
    m_field->setMaxLength(kMaxLength);
    column->addWidget(m_field);
    column->addWidget(linkSheetLabel(texts.description, wWithOpacity(myTextTheme().defaultRegularFootnote(), 0.5), body));
    // The stretch takes the spare height, which keeps the labels and the field together at the
    // top.
    column->addStretch(1);

    m_sheet = new ActionSheet({ .title = texts.title,
        .child = body,
        .onTap = [this] { submit(); },
        .btnText = wTr(Msg::sheetYoutubePasteYourLink) });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);

    // textChanged also fires for setText(), so a link filled in from the clipboard changes the
    // button's text just as typing does.
    connect(m_field, &QLineEdit::textChanged, this, [this] { refreshLabel(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
}

QString LinkUrlSheet::buttonLabel() const
{
    // A field of blanks counts as filled.
    return m_field->text().isEmpty() ? wTr(Msg::sheetYoutubePasteYourLink) : wTr(Msg::commonContinueBtnText);
}

// Finds the button's text by widget type; if the button holds no WText, the label simply stays as
// it is.
void LinkUrlSheet::refreshLabel()
{
    if (auto* text = m_sheet->button()->findChild<WText*>())
        text->setText(buttonLabel());
}

void LinkUrlSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the route has settled its own focus.
    QMetaObject::invokeMethod(m_field, [field = QPointer<QLineEdit>(m_field)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

// The four texts go in by position (title, heading, placeholder, description). All are strings, so
// swapping two of them would still compile.
YoutubeUrlSheet::YoutubeUrlSheet(OnSubmit onSubmit, QWidget* parent)
    : LinkUrlSheet({ wTr(Msg::sheetYoutubeTitle), wTr(Msg::sheetYoutubePasteAYoutubeLink),
                       QStringLiteral("https://www.youtube.com/watch?v="), wTr(Msg::sheetYoutubeDescription) },
        parent)
    , m_onSubmit(std::move(onSubmit))
{
}

void YoutubeUrlSheet::submit()
{
    spawn(submitTask(), QStringLiteral("YoutubeUrlSheet"));
}

// One submit on an empty field goes the whole way: the clipboard text is shown in the field and
// parsed at once. With nothing to read from the clipboard the task ends silently, and with no
// video id in the text a toast appears and the callback is not called. Nothing here closes the
// sheet.
QCoro::Task<void> YoutubeUrlSheet::submitTask()
{
    const QPointer<YoutubeUrlSheet> self(this);
    // A field of blanks trims to empty and so takes the clipboard road, although the button
    // already reads "continue".
    QString text = field()->text().trimmed();
    if (text.isEmpty()) {
        const std::optional<QString> clipboard = co_await WCoreUtils::getTextFromClipboard();
        // The sheet may have been destroyed during the clipboard read, so `self` is tested before
        // field() is used again.
        if (!self || !clipboard)
            co_return;
        field()->setText(*clipboard);
        text = *clipboard; // as read: a pasted blank makes the link invalid
    }
    const std::optional<QString> id = YoutubeVideoUrl::parseLinkVideoId(text);
    if (!id) {
        WLoadingUtils::showToast(wTr(Msg::sheetYoutubeInvalidYoutubeUrl));
        co_return;
    }
    if (m_onSubmit)
        m_onSubmit(YoutubeUrlData { text, *id });
}

WebsiteUrlSheet::WebsiteUrlSheet(OnSubmit onSubmit, QWidget* parent)
    : LinkUrlSheet({ wTr(Msg::sheetWebsiteUrlTitle), wTr(Msg::sheetWebsiteUrlSubtile),
                       wTr(Msg::sheetWebsiteUrlPlaceholder), wTr(Msg::sheetWebsiteUrlDescription) },
        parent)
    , m_onSubmit(std::move(onSubmit))
{
}

QString WebsiteUrlSheet::withScheme(const QString& text)
{
    return text.toLower().startsWith(QLatin1String("http")) ? text : QStringLiteral("https://") + text;
}

bool WebsiteUrlSheet::isFileLink(const QString& url)
{
    const QString path = url.section(QLatin1Char('?'), 0, 0).toLower();
    return FileUtils::isTxt(path) || FileUtils::isPDF(path) || FileUtils::isVideo(path) || FileUtils::isAudio(path)
        || FileUtils::isImage(path) || GoogleDriveUtils::instance().isGoogleDrive(url);
}

// A text file has no branch of its own and ends in the fallback. handleFile() uses the fallback to
// keep an earlier result when a second name tells nothing new.
QString WebsiteUrlSheet::fileSourceType(const QString& name, const QString& fallback)
{
    const QString path = name.section(QLatin1Char('?'), 0, 0).toLower();
    if (FileUtils::isVideo(path) || FileUtils::isAudio(path))
        return QStringLiteral("uploaded_audio2");
    if (FileUtils::isImage(path))
        return QStringLiteral("image");
    if (FileUtils::isPDF(path))
        return QStringLiteral("pdf2");
    return fallback;
}

// One fixed folder serves all downloads, which is what lets handleFile() clear the files of the
// previous one.
QString WebsiteUrlSheet::assetFolder()
{
    return QDir(WPathUtils::instance().temporaryDirectoryPath()).filePath(QStringLiteral("webpage_assets"));
}

void WebsiteUrlSheet::submit()
{
    spawn(submitTask(), QStringLiteral("WebsiteUrlSheet"));
}

// Unlike the video sheet, an empty field takes two submits: the first only fills in the clipboard
// text, the second acts on it. A file link is handed to its own task, while a page is read and
// summarised here.
QCoro::Task<void> WebsiteUrlSheet::submitTask()
{
    const QPointer<WebsiteUrlSheet> self(this);
    const QString text = field()->text().trimmed();
    if (text.isEmpty()) {
        const std::optional<QString> clipboard = co_await WCoreUtils::getTextFromClipboard();
        if (self && clipboard)
            field()->setText(*clipboard); // the next submit goes on with it
        co_return;
    }
    const QString url = withScheme(text);
    if (isFileLink(url)) {
        spawn(handleFile(self, url), QStringLiteral("WebsiteUrlSheet.file"));
        co_return;
    }
    // Each of the two requests has its own token. The cancel handler cancels both, so it need not
    // know which request is running.
    const WCancelTokenPtr pageToken = WCancelToken::create();
    const WCancelTokenPtr summaryToken = WCancelToken::create();
    try {
        // The lambda captures the address and tokens but not the sheet, so the loading does not
        // depend on the sheet staying alive.
        QCoro::Task<WebsiteMeta> loading = WLoadingUtils::showAsyncLoading(
            [url, pageToken, summaryToken](WAsyncLoadingContextPtr) -> QCoro::Task<WebsiteMeta> {
                // Tasks are named before their co_await: GCC 12 may destroy argument temporaries twice.
                QCoro::Task<WebsiteMeta> reading = WebUtils::instance().getHtmlContent(url, pageToken);
                const WebsiteMeta page = co_await std::move(reading);
                // An empty page title is sent as null. Creating the key first keeps "title" in
                // front, since ordered_json keeps insertion order and the later assignment only
                // changes the value.
                nlohmann::ordered_json request { { "title", nullptr },
                    { "content", page.content.toStdString() }, { "url", url.toStdString() } };
                if (!page.title.isEmpty())
                    request["title"] = page.title.toStdString();
                QCoro::Task<WebsiteSummaryCreateModel> summarising
                    = SourceApis::instance().createWebsiteSummary(std::move(request), summaryToken);
                const WebsiteSummaryCreateModel summary = co_await std::move(summarising);
                co_return page.copyWith(summary.content);
            },
            std::nullopt, std::nullopt,
            [pageToken, summaryToken] {
                pageToken->cancel();
                summaryToken->cancel();
            },
            kLinkSheetCancelDelayMs);
        // An exception from the page read or from the summary surfaces at this wait and goes to
        // the catch below, so the callback is only given a page that has its summary.
        const WebsiteMeta meta = co_await std::move(loading);
        if (self && self->m_onSubmit)
            self->m_onSubmit(meta);
    } catch (...) {
        linkSheetToast(std::current_exception()); // the sheet stays open with its text
    }
}

// Static, with both parameters by value, so the coroutine frame owns what it needs and can go on
// after the sheet has closed. Errors end in a toast.
QCoro::Task<void> WebsiteUrlSheet::handleFile(QPointer<WebsiteUrlSheet> sheet, QString url)
{
    try {
        WCoreUtils::hideKeyboard();
        const QString folder = assetFolder();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QString name = WPathUtils::normalizeFileName(
            WPathUtils::getFileNameWithoutExtension(url) + QLatin1Char('.') + WPathUtils::getFileExtension(url));
        // A slash left in the name would make filePath() point into a subfolder that nobody has
        // created.
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        QString type = fileSourceType(url);
        QString saved = QDir(folder).filePath(name);
        // A drive link does not show its file name, so the download asks the callback for the
        // target path once it has the name. A link ending in "/view" starts as "text2"; saved as
        // "talk.mp3" it becomes "uploaded_audio2".
        if (GoogleDriveUtils::instance().isGoogleDrive(url)) {
            QCoro::Task<QString> fetching = GoogleDriveUtils::instance().download(
                url, [folder](const QString& fileName, const GoogleDriveUtils::Headers&) {
                    return QDir(folder).filePath(fileName);
                });
            saved = co_await std::move(fetching);
            type = fileSourceType(QFileInfo(saved).fileName(), type);
        } else {
            QCoro::Task<bool> downloading = DownloadUtils::instance().downloadFromUrlWithoutContext(saved, url);
            if (!co_await std::move(downloading))
                co_return; // cancelled or failed: the download overlay has told the user
        }
        // A sheet that went away during the download means no notebook is asked for; the file
        // stays until the next download clears the folder.
        if (!sheet)
            co_return;
        WRoute::close(sheet);
        co_await WUiClock::instance().delay(kLinkSheetCloseWaitMs);
        // Both keys are present in the event, but only one gets a value: the text itself for a
        // text file, the local path for anything else.
        nlohmann::ordered_json event { { "type", type.toStdString() }, { "file", nullptr }, { "content", nullptr } };
        if (FileUtils::isTxt(QFileInfo(saved).fileName().toLower())) {
            QFile file(saved);
            if (!file.open(QIODevice::ReadOnly))
                throw WException(QStringLiteral("error"), file.errorString());
            event["content"] = QString::fromUtf8(file.readAll()).toStdString();
        } else {
            event["file"] = saved.toStdString();
        }
        WEventEmitterExtension::emitWebpageNotebookCreation(event);
    } catch (...) {
        linkSheetToast(std::current_exception());
    }
}
