#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_parts.h"
#include "ui_kit/widgets/w_blur_container.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class RotatableWidget;
class WContainer;

// One strip of the bottom band: it blurs what lies beneath it vertically only.
struct DetailsBandStrip {
    double top = 0;
    double height = 0;
    double sigma = 0;
    bool operator==(const DetailsBandStrip&) const = default;
};

// The strips of a band `bandHeight` high: n = ⌊H / 13⌋ + 1; strip k lies 12k + 14 from the top,
// 12 high, with sigma k / 2 + 1 (plain units, not scaled).
QList<DetailsBandStrip> detailsBandStrips(double bandHeight);

// The band under the bottom bar: the page background fading in towards the bottom, over notes
// blurred more and more towards the bottom. Clipped to rounded top corners.
class DetailsBlurBand : public WBlurContainer {
    Q_OBJECT
public:
    explicit DetailsBlurBand(QWidget* parent = nullptr);
    // The blurred strips the last paint drew (0 when nothing beneath could be captured).
    int stripsDrawn() const { return m_stripsDrawn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_stripsDrawn = 0;
    bool m_busy = false;
};

// How one of the two large buttons is drawn.
struct DetailsBottomButtonLook {
    std::optional<WLinearGradient> gradient {};
    std::optional<WColor> fill {};
    std::optional<double> borderWidth {};
    WColor borderColor = WColors::transparent;
    WColor labelColor;
    bool capsule = false; // fully rounded
    bool operator==(const DetailsBottomButtonLook&) const = default;
};

// The floating bar at the notebook page's foot: "AI templates" and "Ask AI" over the blur band.
// Its style follows the remote configuration "use_ios26_widgets", read at every build.
class DetailsPageBottom : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onTemplates {};
        std::function<void()> onAsk {};
        bool sheetShowing = false;
    };
    explicit DetailsPageBottom(Params params, QWidget* parent = nullptr);

    // The buttons' top edge below the bar's and their height, in units.
    static constexpr double kButtonsTop = 14;
    static constexpr double kButtonHeight = 48;

    // 96 units.
    static double height();
    // The configuration's flag: true only for a boolean true.
    static bool useGlassStyle();
    static DetailsBottomButtonLook resolveButtonLook(bool glass, bool right);
    // 0 while the glass style's sheet shows, else 1.
    static double barOpacity(bool glass, bool sheetShowing);

    void setSheetShowing(bool showing);
    bool glass() const { return m_glass; }
    double opacity() const { return barOpacity(m_glass, m_params.sheetShowing); }
    WContainer* templatesButton() const { return m_left; }
    WContainer* askButton() const { return m_right; }
    RotatableWidget* chevron() const { return m_chevron; }
    DetailsBlurBand* band() const { return m_band; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyOpacity();

    Params m_params;
    bool m_glass = false;
    DetailsBlurBand* m_band = nullptr;
    QWidget* m_buttons = nullptr;
    WContainer* m_left = nullptr;
    WContainer* m_right = nullptr;
    RotatableWidget* m_chevron = nullptr;
};
