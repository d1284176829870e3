#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

// One choice of a share or export sheet: what the caller acts on (`id`), its translated title,
// an emoji or the path of an application picture (empty for none), and how its row looks. The
// views it carries go to the one row that shows it.
struct CommonShareItem {
    QString id {};
    QString title {};
    QString icon {};
    std::optional<WTextStyle> titleStyle {};
    std::optional<QString> description {};
    // Shown with the description, under the title.
    QWidget* extra = nullptr;
    // Replaces the "more" control.
    QWidget* trailing = nullptr;
    std::optional<WColor> iconBackgroundColor {};
    // A "more" control when no trailing view is given.
    bool showMore = false;
    std::optional<double> iconSize {};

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

    // The sheet as a modal bottom sheet that closes on a tap: the tapped choice, or none when it
    // was dismissed.
    static QCoro::Task<std::optional<CommonShareItem>> show(
        QWidget* context, QList<CommonShareItem> items, std::optional<QString> title = std::nullopt);

private:
    QString m_title;
    QWidget* m_header = nullptr;
    QList<QWidget*> m_tiles;
    QList<QWidget*> m_more;
};
