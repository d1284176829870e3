#pragma once

#include "kit/theme/w_color.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

// The background and the dark-mode treatment shared by the page frame and the home page. In
// the light theme the frame gets the page colour as both its background and its scaffold
// background. In the dark theme the colour is painted by a box that fades to it over 600 ms
// and the scaffold background is transparent; a page under a stacked modal sheet turns nearly
// black.
class PageLayoutBuilder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 600;
    static constexpr quint32 kUnderSheetColor = 0xFF181818;

    // Returns the framed page around `child`. It may be called again (the colours changed);
    // each call builds a fresh frame, taking `child` and the views it reuses into it.
    using Builder = std::function<QWidget*(
        QWidget* context, const WColor& background, const WColor& scaffoldBackground, QWidget* child)>;

    struct Colors {
        WColor background;
        WColor scaffoldBackground;
        bool operator==(const Colors&) const = default;
    };
    // The page colour (the theme's `background` when none) in the theme in force.
    static Colors resolveColors(const std::optional<WColor>& backgroundColor, bool lightMode, bool coveredBySheet);

    PageLayoutBuilder(
        std::optional<WColor> backgroundColor, QWidget* child, Builder builder, QWidget* parent = nullptr);

    void setBackgroundColor(const std::optional<WColor>& backgroundColor);
    // Whether a stacked modal sheet that the page is not part of covers it; false unless set.
    void setCoveredBySheet(bool covered);
    bool coveredBySheet() const { return m_coveredBySheet; }
    // Looks at the theme and the sheets again; builds a new frame when the colours changed.
    void refresh();
    // Builds a new frame whatever the colours.
    void rebuild();

    QWidget* frame() const { return m_frame; }
    QWidget* child() const { return m_child; }
    const Colors& colors() const { return m_colors; }
    // Dark theme: the colour the box paints now (transparent in the light theme).
    WColor boxColor() const;
    QVariantAnimation* colorAnimation() const { return m_animation; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Colors currentColors() const;
    void buildFrame();
    void fadeBoxTo(const WColor& color);

    std::optional<WColor> m_backgroundColor;
    QPointer<QWidget> m_child;
    Builder m_builder;
    QWidget* m_parking = nullptr;
    QPointer<QWidget> m_frame;
    Colors m_colors;
    bool m_light = true;
    bool m_coveredBySheet = false;
    QColor m_box = Qt::transparent;
    QVariantAnimation* m_animation = nullptr;
};
