#pragma once

#include "kit/theme/w_color.h"
#include "ui_kit/sheets/common_share_sheet.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// What a share row draws, resolved from its item and the theme in force.
struct TShareTileLook {
    bool hasIcon = false;
    // The icon is an application picture (not an emoji).
    bool iconIsAsset = false;
    // The emoji drawn as text, or the path of the picture.
    QString iconGlyph;
    WColor iconFill;
    double iconSize = 24;
    double radius = 16;
    // "trailing" (the item's view), "more" (the ellipsis control) or "" (nothing).
    QString trailing;
    WColor fill;
};

// One tappable row showing a CommonShareItem: the icon on a rounded square, the title over the
// description, and at the trailing end the item's view or, with its more flag, an ellipsis
// control. Inside an OptionsSection the row is square and lies on the section's fill.
class TShareTile : public QWidget {
    Q_OBJECT
public:
    struct Params {
        CommonShareItem item;
        // Set with a picture icon: the picture is shown without a background.
        std::optional<double> iconBoxSize {};
        std::optional<double> iconSize {};
        std::function<void()> onTap {};
        std::function<void()> onMore {};
        std::optional<QMarginsF> padding {};
        double radius = 16;
        std::optional<double> borderRadius {};
        // Shown in place of the title (a title with controls beside it).
        QWidget* titleView = nullptr;
    };
    explicit TShareTile(Params params, QWidget* parent = nullptr);

    static TShareTileLook resolveLook(const Params& params);
    const TShareTileLook& look() const { return m_look; }
    const CommonShareItem& item() const { return m_item; }
    // The ellipsis control, nullptr when the row has none.
    QWidget* moreControl() const { return m_more; }
    QWidget* body() const { return m_body; }
    // The box the icon is drawn in, nullptr when the row has no icon.
    QWidget* iconBox() const { return m_iconBox; }

    // An emoji is drawn as text; a path names a picture of the application.
    static bool isAsset(const QString& icon);
    // A picture drawn as vector art; any other picture is a raster image.
    static bool isSvg(const QString& icon);

private:
    CommonShareItem m_item;
    TShareTileLook m_look;
    QWidget* m_body = nullptr;
    QWidget* m_more = nullptr;
    QWidget* m_iconBox = nullptr;
};

// Rows shown as one rounded group: no scrolling, thin dividers between neighbours.
class OptionsSection : public QWidget {
    Q_OBJECT
public:
    explicit OptionsSection(QList<QWidget*> rows, QWidget* parent = nullptr);

    const QList<QWidget*>& rows() const { return m_rows; }
    const QList<QWidget*>& dividers() const { return m_dividers; }
    static WColor fillColor();
    static WColor dividerColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_rows;
    QList<QWidget*> m_dividers;
};
