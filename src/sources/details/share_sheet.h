#pragma once

#include "data/models/source_model.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// What the share sheet reports: the chosen id and its three option flags.
struct ShareSheetAction {
    QString id;
    bool option1 = false;
    bool option2 = false;
    bool option3 = false;
    bool operator==(const ShareSheetAction&) const = default;
};

// The share choices of a source as a bottom sheet: "add" alone for an image source, else "share"
// and "copy", and "export_audio" for audio. A choice is reported as (id, false, true, true) and
// closes the sheet.
class ShareSheet : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString title;
        QString icon;
    };
    ShareSheet(SourceModel source, std::function<void(const ShareSheetAction&)> onAction, QWidget* parent = nullptr);

    static QList<Item> itemsFor(const SourceModel& source);
    const QList<Item>& items() const { return m_items; }
    QList<QWidget*> tiles() const { return m_tiles; }
    void choose(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const ShareSheetAction&)> m_onAction;
    QList<Item> m_items;
    QList<QWidget*> m_tiles;
};
