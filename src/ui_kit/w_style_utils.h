#pragma once

#include "kit/theme/w_system_appearance.h"

#include <QMarginsF>
#include <QSizeF>

#include <optional>

class QWidget;

// What a view knows of its window: size, paddings, brightness and the like.
struct WMediaQueryData {
    QSizeF size;
    double devicePixelRatio = 1;
    QMarginsF padding;
    WBrightness platformBrightness = WBrightness::light;
    double textScaleFactor = 1;
};

// Layout questions many screens share.
class WStyleUtils {
public:
    // The window data of the app's single platform view (its one visible
    // top-level window widget), made on the first successful call and kept. Without
    // a running UI or with not exactly one such window: none, nothing kept.
    static std::optional<WMediaQueryData> getMediaQueryData();
    static void resetMediaQueryDataForTest();

    // The logical width of the context's window; without a context, the
    // window width the screen-scaling layer reports.
    static double getCurrentWidth(const QWidget* context);
    // True when the window is at most 768 points high.
    static bool isSmallScreen();
    // Grid columns: current width / item width, truncated, at least 1. The
    // item width defaults to 500 w.
    static int getResponsiveCrossAxisCount(const QWidget* context, std::optional<double> width = std::nullopt);

    struct EdgeInsets {
        std::optional<double> all {};
        std::optional<double> bottom {};
        std::optional<double> horizontal {};
        std::optional<double> left {};
        std::optional<double> right {};
        std::optional<double> top {};
        std::optional<double> vertical {};
    };
    // Each side: its own value, else vertical (top, bottom) or horizontal
    // (left, right), else all, else 0.
    static QMarginsF getEdgeInsert(const EdgeInsets& insets);

    // Where a list item's text starts, for text of `fontSize`: 1.3 font sizes and 8 units,
    // scaled. Markdown lists and to-do lists share it, so their items line up.
    static double listTextInset(double fontSize);
};
