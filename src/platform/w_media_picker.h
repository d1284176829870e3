#pragma once

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

// The image and video picker and the camera.
class WMediaPicker {
public:
    virtual ~WMediaPicker() = default;
    // A path, or nothing when the user picked nothing. Failures throw WPlatformError. `title`
    // says what the picture is for.
    virtual QCoro::Task<std::optional<QString>> pickImage(std::optional<QString> title = std::nullopt) = 0;
    virtual QCoro::Task<std::optional<QString>> pickVideo() = 0;
    virtual QCoro::Task<QStringList> pickImages() = 0;
    virtual QCoro::Task<std::optional<QString>> takePhoto() = 0;
    // One file of any kind whose extension (without dot) is one of `extensions`; nothing when the
    // user picked nothing.
    virtual QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) = 0;
};

// File dialogs stand in for the photo library (opened with open(), answered by signal); this
// machine has no camera, so taking a photo fails with "camera_unavailable". A dialog opens in the
// folder of the last file picked, else in the kind's standard folder, else in the home folder.
class WFileDialogMediaPicker : public WMediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(std::optional<QString> title = std::nullopt) override;
    QCoro::Task<std::optional<QString>> pickVideo() override;
    QCoro::Task<QStringList> pickImages() override;
    QCoro::Task<std::optional<QString>> takePhoto() override;
    QCoro::Task<std::optional<QString>> pickFile(QStringList extensions) override;

    static QString imageFilter();
    // "Files (*.pdf *.PDF)" for {"pdf", "PDF"}.
    static QString fileFilter(const QStringList& extensions);
    static QString videoFilter();
    // Where a dialog opens: `lastFolder` while it exists, else `standard` while it exists, else home.
    static QString startFolder(const QString& lastFolder, const QString& standard);

private:
    QCoro::Task<QStringList> pick(
        QString filter, bool multiple, bool documents = false, std::optional<QString> title = std::nullopt);

    QString m_lastFolder;
};
