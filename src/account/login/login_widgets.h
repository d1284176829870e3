#pragma once

#include "kit/theme/w_color.h"
#include "kit/ui/w_ui_clock.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The endless strip of feature banners at the top of the sign-in page: each a check mark and a
// text on a rounded chip, moving left on the kit clock; both ends fade into the page.
class LoginBannerStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 33;
    static constexpr double kStepPx = 1.0;

    explicit LoginBannerStrip(QStringList texts, QWidget* parent = nullptr);

    const QStringList& texts() const { return m_texts; }
    // How far the strip has moved, in pixels, wrapped at the width of one round of banners.
    double offset() const { return m_offset; }
    // The width of one round of banners.
    double roundWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double chipWidth(const QString& text) const;
    void schedule();

    QStringList m_texts;
    double m_offset = 0;
    WUiTimer m_timer;
};

// A pill button of the sign-in page: optional icon, text, fill and border. A tap anywhere on it,
// or Return, Enter or Space while it has the focus, runs `onTap`.
class LoginPillButton : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString text;
        // Draws the icon into the square it is given.
        std::function<void(QPainter& painter, const QRectF& square)> paintIcon {};
        WColor fill;
        WColor border;
        WColor textColor;
        double height = 44;
        std::function<void()> onTap {};
    };
    explicit LoginPillButton(Params params, QWidget* parent = nullptr);

    const QString& text() const { return m_params.text; }
    const Params& params() const { return m_params; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Params m_params;
    bool m_pressed = false;
};

// Draws an SVG or picture of the resources into a square, keeping its aspect.
void paintLoginAsset(QPainter& painter, const QString& resource, const QRectF& square);
// The same with every painted pixel in `color`, so one glyph serves both modes.
void paintTintedLoginAsset(QPainter& painter, const QString& resource, const QRectF& square, const WColor& color);
