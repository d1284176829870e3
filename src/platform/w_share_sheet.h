#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

// What the share sheet reports.
enum class WShareStatus { success, dismissed, unavailable };

struct WShareResult {
    WShareStatus status = WShareStatus::dismissed;
    // How the content left: "save" (a copy in a folder), "copy" (the clipboard); empty otherwise.
    QString raw {};
    // Where a save put the content: the file's path, or the folder's for several files.
    QString savedTo {};

    bool operator==(const WShareResult&) const = default;
};

// The sheet's own texts, translated by the caller.
struct WShareLabels {
    QString title = QStringLiteral("Share");
    QString save = QStringLiteral("Save");
    QString copy = QStringLiteral("Copy");
    QString cancel = QStringLiteral("Cancel");
};

// Files or a text to hand on, with the window rectangle the sheet is anchored to.
struct WShareRequest {
    QStringList files {};
    std::optional<QString> text {};
    std::optional<QString> subject {};
    QRect anchor {};
    QPointer<QWidget> window {};
    WShareLabels labels {};
};

// The system share sheet.
class WShareSheet {
public:
    virtual ~WShareSheet() = default;
    // Waits for the user's answer. Throws WPlatformError when the sheet cannot be shown.
    virtual QCoro::Task<WShareResult> share(WShareRequest request) = 0;
};

// This machine has no system share sheet: a small sheet inside the window offers to save a
// copy of the files into a chosen folder, or to copy the text to the clipboard.
class WInWindowShareSheet : public WShareSheet {
public:
    QCoro::Task<WShareResult> share(WShareRequest request) override;
};

Q_DECLARE_METATYPE(WShareResult)
