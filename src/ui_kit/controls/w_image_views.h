#pragma once

#include "kit/theme/w_color.h"
#include "ui_kit/widgets/w_container.h"

#include <QString>
#include <QWidget>

#include <optional>

// An asset picture ("images/..."), a monochrome SVG glyph ("....svg", in the theme's text colour)
// or, failing both, the text itself (an emoji; a glyph without colours of its own takes the
// theme's text colour, so it shows on a dark background too).
class WImageLikeImage : public QWidget {
    Q_OBJECT
public:
    WImageLikeImage(const QString& source, std::optional<double> size = std::nullopt,
        std::optional<double> fontSize = std::nullopt, QWidget* parent = nullptr);
    bool showsImage() const { return m_image; }
    // The picture's width or the glyph's font size.
    double resolvedSize() const { return m_size; }

private:
    bool m_image = false;
    double m_size = 0;
};

// A 40w badge holding a WImageLikeImage.
class WAvatar : public WContainer {
    Q_OBJECT
public:
    WAvatar(const QString& source, double radius, WColor background, std::optional<double> imageSize = std::nullopt,
        std::optional<double> fontSize = std::nullopt, QWidget* parent = nullptr);
};

// A picture clipped to rounded corners and darkened towards the bottom.
class ImageWithOverlayContainer : public QWidget {
    Q_OBJECT
public:
    ImageWithOverlayContainer(double radius, QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_radius;
    QWidget* m_child;
    QWidget* m_overlay;
};

// An icon looked up by a short action name ("pin", "unpin", "delete", "trash"); an unknown name
// shows an empty box.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    AppIcon(const QString& name, std::optional<double> size = std::nullopt, std::optional<WColor> color = std::nullopt,
        QWidget* parent = nullptr);
    // The symbol for a name; empty when the name is not known.
    static QString symbolOf(const QString& name);
    bool showsIcon() const { return m_shows; }

private:
    bool m_shows = false;
};
