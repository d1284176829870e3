#pragma once

#include "shell/layout/mac_hover_icon_button.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>

class QHBoxLayout;

// The compact header of an in-window sub page: a row `navHeight` high with the leading
// control at the left and the actions at the right, then the title (when given) padded to
// line up with the content.
class MacDesktopNavHeader : public QWidget {
    Q_OBJECT
public:
    MacDesktopNavHeader(
        QWidget* leading = nullptr, QWidget* actions = nullptr, QWidget* title = nullptr, QWidget* parent = nullptr);

    // Top 4 h, bottom 6 h, left and right 24 w plus the narrow window's extra inset.
    static QMarginsF titlePaddingFor(const QWidget* context);

    QWidget* leading() const { return m_leading; }
    QWidget* actions() const { return m_actions; }
    QWidget* title() const { return m_title; }
    QWidget* navRow() const { return m_row; }
    // The title with its padding; null without a title.
    QWidget* titleBox() const { return m_titleBox; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMetrics();

    QWidget* m_leading;
    QWidget* m_actions;
    QWidget* m_title;
    QWidget* m_row = nullptr;
    QWidget* m_titleBox = nullptr;
};

// The back button of a sub page's header: 32 w square, a back chevron, a tap calls `onTap`.
class MacEmbeddedNavLeading : public MacHoverIconButton {
    Q_OBJECT
public:
    explicit MacEmbeddedNavLeading(std::function<void()> onTap, QWidget* parent = nullptr);

    static MacHoverIconButtonLook resolveLook();
};
