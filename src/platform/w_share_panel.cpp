/*
 * Shows a share card over the window and reports exactly one result to the coroutine that opened
 * it. share() creates the answer object and the panel, then waits; a button, a click on the
 * backdrop or Escape leads to answer(), which finishes the object and closes the panel. Saving
 * takes a detour through a folder dialog whose signal calls saveInto. The panel deletes itself on
 * close, and its destructor supplies "dismissed" for paths that gave no answer.
 */
#include "platform/w_share_panel.h"

#include "platform/w_file_copy.h"
#include "platform/w_media_picker.h"
#include "platform/w_platform_done.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 360;
constexpr int kMargin = 16;

// Finds a free name by counting up before the last suffix: with "report.tar.gz" taken, the next
// tries are "report.tar (1).gz" and "report.tar (2).gz". A name without a suffix just gets the
// number at its end.
QString uniqueTarget(const QDir& folder, const QString& fileName)
{
    const QFileInfo info(fileName);
    QString candidate = folder.filePath(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = folder.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

// Files take precedence: when a request has both files and a text, only the file names are shown.
QString summaryOf(const WShareRequest& request)
{
    if (!request.files.isEmpty()) {
        QStringList names;
        for (const QString& path : request.files)
            names << QFileInfo(path).fileName();
        return names.join(QStringLiteral(", "));
    }
    return request.text.value_or(QString());
}

} // namespace

// The window must not be null, since its size is read at once. The panel does not own `done`, and
// the guarded pointer lets it outlive the waiter.
WSharePanel::WSharePanel(QWidget* window, WShareRequest request, WPlatformDone* done)
    : QWidget(window)
    , m_request(std::move(request))
    , m_done(done)
{
    setObjectName(QStringLiteral("WSharePanel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    // A child widget outside a layout does not follow its parent's size, so resizes are caught in
    // eventFilter.
    window->installEventFilter(this);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("WSharePanelCard"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);

    auto* title = new QLabel(m_request.subject.value_or(m_request.labels.title), m_card);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* summary = new QLabel(m_card);
    summary->setWordWrap(true);
    // The text is cut to three times the card's inner width, (360 - 40) * 3 = 960 pixels, or
    // roughly three wrapped lines; the 40 is the left and right margin of 20 each.
    summary->setText(fontMetrics().elidedText(summaryOf(m_request), Qt::ElideRight, (kCardWidth - 40) * 3));
    summary->setObjectName(QStringLiteral("summary"));
    column->addWidget(summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(m_request.labels.cancel, m_card);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &WSharePanel::dismiss);
    buttons->addWidget(cancel);
    auto* primary = new QPushButton(m_request.files.isEmpty() ? m_request.labels.copy : m_request.labels.save, m_card);
    primary->setObjectName(m_request.files.isEmpty() ? QStringLiteral("copy") : QStringLiteral("save"));
    primary->setDefault(true);
    if (m_request.files.isEmpty())
        connect(primary, &QPushButton::clicked, this, &WSharePanel::copyText);
    else
        connect(primary, &QPushButton::clicked, this, &WSharePanel::chooseFolder);
    buttons->addWidget(primary);
    column->addLayout(buttons);

    layoutCard();
    show();
    raise();
    primary->setFocus();
}

WSharePanel::~WSharePanel()
{
    // The dialog is a child of the top-level window, not of this panel, so it would stay open if
    // it were not deleted here.
    if (m_folderDialog)
        m_folderDialog->deleteLater();
    // Has no effect after a real answer, because WPlatformDone keeps the first one.
    if (m_done)
        m_done->finish(QVariant::fromValue(WShareResult { WShareStatus::dismissed, {}, {} }));
}

QRect WSharePanel::cardRect() const
{
    return m_card->geometry();
}

void WSharePanel::layoutCard()
{
    if (auto* window = parentWidget())
        setGeometry(window->rect());
    // An invalid anchor, or one at most a pixel wide, is replaced by the whole panel, which puts
    // the card at the bottom centre.
    const QRect anchor = m_request.anchor.isValid() && m_request.anchor.width() > 1 ? m_request.anchor : rect();
    // A window 800 wide gives a card of 360, one 300 wide gives 300 - 32 = 268, and below 152 the
    // card stays at 120.
    const int width = std::min(kCardWidth, std::max(120, rect().width() - 2 * kMargin));
    m_card->setFixedWidth(width);
    m_card->adjustSize();
    const int height = m_card->sizeHint().height();
    int x = anchor.center().x() - width / 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With an 800 wide window and a 360 card, x stays within 16 to 424.
    x = std::clamp(x, kMargin, std::max(kMargin, rect().width() - width - kMargin));
    // The card ends a margin above the anchor's bottom or the panel's, whichever is higher; a card
    // too tall for that starts at the top margin instead.
    int y = std::min(anchor.bottom(), rect().bottom()) - height - kMargin;
    y = std::max(kMargin, y);
    m_card->setGeometry(x, y, width, height);
}

void WSharePanel::answer(WShareStatus status, const QString& raw, const QString& savedTo)
{
    // Must come before close(): closing leads to the destructor, whose "dismissed" would otherwise
    // be the first answer and win.
    if (m_done)
        m_done->finish(QVariant::fromValue(WShareResult { status, raw, savedTo }));
    close();
}

void WSharePanel::chooseFolder()
{
    // The pointer clears itself once the dialog is deleted on close, so after cancelling the
    // dialog the user is back at the open panel and can try again.
    if (m_folderDialog)
        return;
    // Non-blocking: the answer arrives by signal, never through a nested event loop.
    m_folderDialog = new QFileDialog(window(), m_request.labels.save);
    m_folderDialog->setFileMode(QFileDialog::Directory);
    m_folderDialog->setOption(QFileDialog::ShowDirsOnly, true);
    // Where saved files usually go, never the folder the app happened to be started in.
    m_folderDialog->setDirectory(
        WFileDialogMediaPicker::startFolder({}, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
    m_folderDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_folderDialog, &QFileDialog::fileSelected, this, &WSharePanel::saveInto);
    m_folderDialog->open();
}

void WSharePanel::saveInto(const QString& folder)
{
    const QDir dir(folder);
    // A folder that does not exist counts as a failure before anything is copied.
    bool allCopied = dir.exists();
    QString target;
    // Stops at the first failed copy; files copied before it stay in the folder. Names are chosen
    // just before each copy, so two sources called "a.txt" become "a.txt" and "a (1).txt".
    for (const QString& path : m_request.files) {
        if (!allCopied)
            break;
        // A new file under the user's umask, not a copy of the private temporary file's mode.
        target = uniqueTarget(dir, QFileInfo(path).fileName());
        allCopied = WFileCopy::toNewFile(path, target);
    }
    // With several files `target` holds only the last path, so the folder is reported instead. A
    // failure is told from a plain cancel by its raw text "save_failed".
    if (allCopied)
        answer(WShareStatus::success, QStringLiteral("save"), m_request.files.size() == 1 ? target : dir.path());
    else
        answer(WShareStatus::dismissed, QStringLiteral("save_failed"));
}

void WSharePanel::copyText()
{
    QApplication::clipboard()->setText(m_request.text.value_or(QString()));
    answer(WShareStatus::success, QStringLiteral("copy"));
}

void WSharePanel::dismiss()
{
    answer(WShareStatus::dismissed, {});
}

void WSharePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // card's bounds. The panel paints the card's face itself, beneath the child widgets.
    const QRectF card = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    painter.fillPath(path, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawPath(path);
}

void WSharePanel::mousePressEvent(QMouseEvent* event)
{
    // Presses on the card's empty areas also arrive here, as plain child widgets pass them up to
    // the parent, so the position must be checked.
    if (!m_card->geometry().contains(event->position().toPoint()))
        dismiss();
}

void WSharePanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool WSharePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutCard();
    // The resize is only observed, not consumed, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<WShareResult> WInWindowShareSheet::share(WShareRequest request)
{
    QWidget* window = request.window ? request.window->window() : QApplication::activeWindow();
    if (!window)
        co_return WShareResult { WShareStatus::unavailable, {}, {} };
    auto done = std::make_unique<WPlatformDone>();
    // No pointer is kept: the window owns the panel as its child, and whichever way it is
    // destroyed, its destructor completes the wait below.
    new WSharePanel(window, std::move(request), done.get());
    const QVariant answer = co_await done->wait();
    co_return answer.value<WShareResult>();
}
