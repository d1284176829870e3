/*
 * Shows file dialogs and turns their signals into results a coroutine can await. The public
 * methods choose a filter and call pick, which opens the dialog, waits on a WPlatformDone and
 * returns the chosen paths; the single-file methods turn an empty list into nullopt. pick also
 * keeps the folder of the last choice in m_lastFolder, which startFolder tries first the next
 * time. takePhoto opens no dialog and throws.
 */
#include "platform/w_media_picker.h"

#include "platform/w_platform_done.h"
#include "platform/w_platform_error.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QString WFileDialogMediaPicker::imageFilter()
{
    return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif *.tif *.tiff)");
}

QString WFileDialogMediaPicker::videoFilter()
{
    return QStringLiteral("Videos (*.mp4 *.mov *.m4v *.webm *.mkv *.avi)");
}

QString WFileDialogMediaPicker::fileFilter(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // The patterns are joined by spaces, as Qt's name filters expect: {"pdf", "txt"} gives "Files
    // (*.pdf *.txt)".
    return QStringLiteral("Files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString WFileDialogMediaPicker::startFolder(const QString& lastFolder, const QString& standard)
{
    // A folder that is gone would leave the dialog in the process's working directory.
    for (const QString& folder : { lastFolder, standard })
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

QCoro::Task<QStringList> WFileDialogMediaPicker::pick(
    QString filter, bool multiple, bool documents, std::optional<QString> title)
{
    auto done = std::make_unique<WPlatformDone>();
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    if (title)
        dialog->setWindowTitle(*title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(filter);
    dialog->setDirectory(startFolder(m_lastFolder,
        QStandardPaths::writableLocation(
            documents ? QStandardPaths::DocumentsLocation : QStandardPaths::PicturesLocation)));
    WPlatformDone* answer = done.get();
    // With answer as the context object, these connections end when it is destroyed, so no handler
    // runs on a dangling pointer.
    QObject::connect(
        dialog, &QFileDialog::filesSelected, answer, [answer](const QStringList& files) { answer->finish(files); });
    QObject::connect(dialog, &QFileDialog::rejected, answer, [answer]() { answer->finish(QStringList()); });
    // A dialog deleted along with its parent window emits neither signal above; without this
    // connection the wait would not end.
    QObject::connect(dialog, &QObject::destroyed, answer, [answer]() { answer->finish(QStringList()); });
    // open() returns at once and runs no nested event loop, so the coroutine suspends at the
    // co_await while the dialog is up.
    dialog->open();
    const QVariant files = co_await done->wait();
    const QStringList picked = files.toStringList();
    // A cancelled dialog leaves the remembered folder as it was. Picking "/a/b/c.png" stores
    // "/a/b", whichever method asked.
    if (!picked.isEmpty())
        m_lastFolder = QFileInfo(picked.first()).absolutePath();
    co_return picked;
}

QCoro::Task<std::optional<QString>> WFileDialogMediaPicker::pickImage(std::optional<QString> title)
{
    const QStringList files = co_await pick(imageFilter(), false, false, std::move(title));
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<std::optional<QString>> WFileDialogMediaPicker::pickVideo()
{
    const QStringList files = co_await pick(videoFilter(), false);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<QStringList> WFileDialogMediaPicker::pickImages()
{
    const QStringList files = co_await pick(imageFilter(), true);
    co_return files;
}

QCoro::Task<std::optional<QString>> WFileDialogMediaPicker::takePhoto()
{
    // The task holds the exception until it is awaited, so callers must catch it around the
    // co_await.
    throw WPlatformError(QStringLiteral("camera_unavailable"), QStringLiteral("No camera is available"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WFileDialogMediaPicker::pickFile(QStringList extensions)
{
    // The true makes the dialog fall back to the Documents folder, not Pictures, when no earlier
    // folder is usable.
    const QStringList files = co_await pick(fileFilter(extensions), false, true);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}
