#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

// One choice of a share or export sheet: what the caller acts on (`id`), its translated title,
// an emoji or asset icon (empty for none), and whether the tile offers a "more" control.
struct CommonShareItem {
    QString id;
    QString title;
    QString icon;
    bool showMore = false;

    bool operator==(const CommonShareItem&) const = default;
};

// The sheet of share and export choices: a closable sheet titled `title` (default: the
// translation of "common.share") with an optional header, one tile per item and an optional
// footer. It never closes itself on a tap: the callbacks close it when they need to.
class CommonShareSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> title {};
        QList<CommonShareItem> items {};
        std::function<void(const CommonShareItem&)> onAction {};
        // The "more" control of an item with `showMore`; nothing happens without it.
        std::function<void(const CommonShareItem&)> onMore {};
        // Builds the view above the choices, given the sheet.
        std::function<QWidget*(QWidget* sheet)> header {};
        QWidget* footer = nullptr;
        std::optional<double> iconSize {};
    };
    explicit CommonShareSheet(Params params, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QWidget* header() const { return m_header; }
    // The tiles in item order, and the "more" control of each (nullptr when it has none).
    const QList<QWidget*>& tiles() const { return m_tiles; }
    const QList<QWidget*>& moreControls() const { return m_more; }

    // The plain form: the items as the kit's action sheet, answering the tapped choice, or none
    // when the sheet was dismissed.
    static QCoro::Task<std::optional<CommonShareItem>> show(
        QWidget* context, QList<CommonShareItem> items, std::optional<QString> title = std::nullopt);

private:
    QString m_title;
    QWidget* m_header = nullptr;
    QList<QWidget*> m_tiles;
    QList<QWidget*> m_more;
};
