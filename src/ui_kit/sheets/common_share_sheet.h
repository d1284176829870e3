#pragma once

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

class QWidget;

// One choice of a share or export sheet: what the caller acts on (`id`), its translated title
// and an emoji or asset icon (empty for none).
struct CommonShareItem {
    QString id;
    QString title;
    QString icon;

    bool operator==(const CommonShareItem&) const = default;
};

// The sheet of share and export choices. For now it is shown through the kit's action sheet; the
// callers only rely on getting the tapped choice back, or none when the sheet was dismissed.
class CommonShareSheet {
public:
    // Title default: the translation of "common.share".
    static QCoro::Task<std::optional<CommonShareItem>> show(
        QWidget* context, QList<CommonShareItem> items, std::optional<QString> title = std::nullopt);

private:
    CommonShareSheet() = default;
};
