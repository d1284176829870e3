#pragma once

#include "ui_kit/controls/w_svg_picture.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Where a picture comes from, decided by its source text alone.
enum class WImageKind {
    svg, // ends in "svg": an SVG asset
    cachedNetwork, // begins with "http", cached: the network through the on-disk image cache
    asset, // begins with "images/": a raster asset
    network, // begins with "http", not cached: the network directly
    file, // anything else: a local file
};

// The kit's one image view. SVG assets draw at once; remote and raster pictures show a
// placeholder while they load and, when they fail, a grey box or one fallback image (which has
// no fallback of its own). A picture is decoded once and shared by every view that shows it.
class WImage : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };

    struct Params {
        QString source;
        bool cached = true;
        std::optional<QString> cacheKey {};
        // Builds the view shown while loading; none means the grey box with a small spinner.
        std::function<QWidget*()> placeholder {};
        std::optional<QString> fallbackUrl {};
        std::optional<double> width {};
        std::optional<double> height {};
        std::optional<double> size {};
        std::optional<WBoxFit> fit {};
        std::optional<WColor> color {};
        // Rounds the picture's box (and the grey box standing in for it) at this radius.
        std::optional<double> radius {};
    };

    explicit WImage(Params params, QWidget* parent = nullptr);
    ~WImage() override;

    static WImageKind kindOf(const QString& source, bool cached);
    // The grey of placeholders and failed pictures: 0xFFEEEEEE light, 0xFF2C2C2E dark.
    static WColor placeholderColor();

    const Params& params() const { return m_params; }
    WImageKind kind() const { return m_kind; }
    State state() const { return m_state; }
    std::optional<double> resolvedWidth() const { return m_params.width ? m_params.width : m_params.size; }
    std::optional<double> resolvedHeight() const { return m_params.height ? m_params.height : m_params.size; }
    // The view shown now: the picture, the placeholder, the grey box or the fallback WImage.
    QWidget* content() const { return m_content; }
    // The fallback image once the picture has failed and a fallback was given.
    WImage* fallbackImage() const;
    // The picture as decoded, at its full size; null until loaded.
    const QImage& picture() const { return m_picture; }

signals:
    void stateChanged(WImage::State state);

private:
    void setContent(QWidget* content);
    void showPicture(const QImage& image);
    void fail();
    QWidget* greyBox(bool withSpinner) const;
    void startNetworkLoad();

    Params m_params;
    WImageKind m_kind;
    State m_state = State::loading;
    QPointer<QWidget> m_content;
    QImage m_picture;
};

// Drops every picture of the on-disk image cache and every decoded one kept in memory (tests and
// the settings' cache clean-up).
void wClearImageCache();
