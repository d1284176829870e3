#pragma once

#include "export/editor/w_md_editor_channel.h"
#include "kit/theme/w_color.h"

#include <QWidget>

#include <functional>

// The floating box a toolbar button opens: the three paragraph kinds for `title`, bold, italic
// and underline for `bold`, bullets, numbers and quote for `list`. Each row or icon is named by
// its id ("h2", "h4", "paragraph", "bold", "italic", "underline", "bulleted", "numbered",
// "quote") and passes it to `onTap`.
class WMdEditorPopup : public QWidget {
    Q_OBJECT
public:
    struct Look {
        WColor background; // 0xFFE8E8E8 light, 0xFF1C1C1E dark
        WColor border; // the text at 10 %
        WColor iconColor; // the text colour for `bold`, the icon colour for `list`
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook(WMdEditorType type);

    WMdEditorPopup(WMdEditorType type, std::function<void(const QString& id)> onTap, QWidget* parent = nullptr);

    WMdEditorType type() const { return m_type; }
    const Look& look() const { return m_look; }
    // The row or icon of an id; null when this popup has none.
    QWidget* item(const QString& id) const;
    // The ids this popup offers, in order.
    QStringList ids() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    WMdEditorType m_type;
    Look m_look;
};
