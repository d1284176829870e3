#pragma once

#include "kit/models/w_option_item.h"
#include "kit/theme/w_color.h"

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class ActionSheet;
class WFadingScrollView;
class WScrollController;
class WText;
class WUiAnimation;

// The settings sheet that precedes a generation: an action sheet whose body of sections scrolls
// (fading at the bottom) or is only padded, with the generate button floating over its foot.
class ConfigSheetLayout : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> title {};
        QWidget* child = nullptr;
        WScrollController* scrollController = nullptr;
        bool scrollable = true;
        std::function<void()> onGenerate {};
        std::optional<QMarginsF> padding {};
        std::optional<WColor> backgroundColor {};
        // Default: the translation of "common.generate".
        std::optional<QString> btnText {};
    };
    explicit ConfigSheetLayout(Params params, QWidget* parent = nullptr);

    // The body's padding: the given one; else 16w at the sides, and 120h at the bottom of a
    // scrolling body to leave room for the floating button.
    static QMarginsF resolvePadding(const std::optional<QMarginsF>& padding, bool scrollable);

    ActionSheet* sheet() const { return m_sheet; }
    // The faded scroll view of a scrolling body; nullptr otherwise.
    WFadingScrollView* scrollView() const { return m_scroll; }
    const QMarginsF& padding() const { return m_padding; }

    // A scrolling body asks for its content's whole height; the route caps it at the window.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    QWidget* m_child = nullptr;
    ActionSheet* m_sheet = nullptr;
    WFadingScrollView* m_scroll = nullptr;
    QMarginsF m_padding;
};

// A titled section of a settings sheet: the title, `gap` (8h) and the content.
class ConfigSheetSection : public QWidget {
    Q_OBJECT
public:
    ConfigSheetSection(
        const QString& title, QWidget* child, std::optional<double> gap = std::nullopt, QWidget* parent = nullptr);
    WText* titleView() const { return m_title; }

private:
    WText* m_title = nullptr;
};

// A grid of style cards, two to a row, one of them marked as selected. It keeps no choice of its
// own: its owner passes the new selection back in with setSelectedId.
class ConfigSheetStyle : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // One card each: "id", "icon", "iconColor" (a WColor or none), "title", "description".
        QList<QVariantMap> styles {};
        std::optional<QString> selectedId {};
        std::function<void(const QString& id)> onChanged {};
    };

    // What selection changes on a card. The content inset (border plus padding) is the same in
    // every state, so the content never moves.
    struct CardLook {
        WColor borderColor;
        double borderWidth = 0;
        double padding = 0;
        bool operator==(const CardLook&) const = default;
    };

    explicit ConfigSheetStyle(Params params, QWidget* parent = nullptr);

    static CardLook resolveCardLook(bool selected);
    // The cards of each row by index, in order; -1 marks the empty half of an odd last row.
    static QList<std::pair<int, int>> rowsOf(int count);
    // The gap between the two cards of a row: 12w scaled once more.
    static double columnGap();
    static double rowGap();

    void setSelectedId(std::optional<QString> id);
    // The cards as built now, in order.
    QList<QWidget*> cards() const { return m_cards; }
    // The card views' ids, in order.
    QStringList ids() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // Each card's rectangle at `width`; the grid's height last.
    QList<QRect> placeCards(int width, int* height) const;

    Params m_params;
    QList<QWidget*> m_cards;
};

// A segmented row of equal-width option chips in a rounded track, one of them selected; the
// selected fill fades in over 400 ms on the kit's clock.
class ConfigSheetHorizontalOptions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 400;

    struct Params {
        std::optional<QString> selectedId {};
        QList<WOptionItem> options {};
        std::function<void(const QString& id)> onChanged {};
    };

    struct TrackLook {
        double height = 0;
        double padding = 0;
        double radius = 0;
        WColor fill;
        bool operator==(const TrackLook&) const = default;
    };
    struct ChipLook {
        std::optional<WColor> fill {};
        std::optional<WColor> textColor {}; // none: the styles' own colours
        bool operator==(const ChipLook&) const = default;
    };

    explicit ConfigSheetHorizontalOptions(Params params, QWidget* parent = nullptr);

    static TrackLook resolveTrackLook();
    static ChipLook resolveChipLook(bool selected);
    static double chipGap();
    // Every chip's width in a track `trackWidth` wide holding `count` chips.
    static double chipWidth(double trackWidth, int count);

    void setSelectedId(std::optional<QString> id);
    QList<QWidget*> chips() const;
    // The fill chip `index` shows now (transparent when none).
    WColor chipFill(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Chip;
    Params m_params;
    QList<Chip*> m_chips;
};
