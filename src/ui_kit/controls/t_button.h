#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"
#include "kit/theme/w_theme_parts.h"
#include "ui_kit/widgets/w_container.h"

#include <QMarginsF>
#include <QString>

#include <functional>
#include <optional>

enum class TButtonTypes { mediumTag, smallTag, smallSolidButton, mediumSolidButton, largeSolidButton };
enum class TCTAButtonTypes { normal, gradient };
enum class TIconButtonSize { small, medium };

// "TButtonTypes.smallTag" and the like.
QString toString(TButtonTypes type);
QString toString(TCTAButtonTypes type);
QString toString(TIconButtonSize size);

// What a T-button draws: the box, its content's text and icon style. Resolved from the
// parameters and the theme in force alone.
struct TButtonLook {
    QMarginsF padding;
    double radius = 0;
    std::optional<WColor> color {};
    std::optional<WLinearGradient> gradient {};
    std::optional<double> borderWidth {};
    WColor borderColor = WColors::transparent;
    WShadowList shadows;
    WTextStyle textStyle;
    WColor iconColor;
    std::optional<double> width {};
    std::optional<double> height {};

    bool operator==(const TButtonLook&) const = default;
};

// A themed pill or tag around `child`; the content inherits the type's text style and icons its
// colour. No fade while pressed.
class TButton : public WContainer {
    Q_OBJECT
public:
    struct Params {
        TButtonTypes type = TButtonTypes::mediumSolidButton;
        QWidget* child = nullptr;
        std::function<void()> onTap {};
        bool active = true;
        std::optional<WColor> backgroundColor {};
        std::optional<double> radius {};
        std::optional<QMarginsF> padding {};
        std::optional<double> borderWidth {};
        std::optional<WColor> borderColor {};
        bool useGradient = false;
    };
    explicit TButton(Params params, QWidget* parent = nullptr);
    static TButtonLook resolveLook(const Params& params);
    const TButtonLook& buttonLook() const { return m_buttonLook; }

private:
    TButton(const TButtonLook& look, Params params, QWidget* parent);
    TButtonLook m_buttonLook;
};

// The large call-to-action button.
class TCTAButton : public WContainer {
    Q_OBJECT
public:
    struct Params {
        TCTAButtonTypes type = TCTAButtonTypes::normal;
        QWidget* child = nullptr;
        std::function<void()> onTap {};
        std::optional<WColor> backgroundColor {};
        std::optional<double> radius {};
        std::optional<QMarginsF> padding {};
        std::optional<WLinearGradient> gradient {};
        std::optional<double> width {};
        std::optional<double> height {};
        std::optional<double> borderWidth {};
        std::optional<WColor> borderColor {};
    };
    explicit TCTAButton(Params params, QWidget* parent = nullptr);
    static TButtonLook resolveLook(const Params& params);
    const TButtonLook& buttonLook() const { return m_buttonLook; }

private:
    TCTAButton(const TButtonLook& look, Params params, QWidget* parent);
    TButtonLook m_buttonLook;
};

struct TIconButtonLook {
    double box = 0;
    double iconSize = 0;
    WColor iconColor;
    WColor fill;
    bool operator==(const TIconButtonLook&) const = default;
};

// A round icon button; fades to 0.4 while pressed.
class TIconButton : public WContainer {
    Q_OBJECT
public:
    struct Params {
        QWidget* icon = nullptr;
        std::function<void()> onTap {};
        TIconButtonSize size = TIconButtonSize::small;
        std::optional<double> iconSize {};
        std::optional<WShadowList> boxShadow {};
    };
    explicit TIconButton(Params params, QWidget* parent = nullptr);
    static TIconButtonLook resolveLook(TIconButtonSize size, std::optional<double> iconSize);
    const TIconButtonLook& iconLook() const { return m_iconLook; }

private:
    TIconButton(const TIconButtonLook& look, Params params, QWidget* parent);
    TIconButtonLook m_iconLook;
};

// A small text pill.
class TTextButton : public WContainer {
    Q_OBJECT
public:
    TTextButton(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
    static TButtonLook resolveLook();
};

// A round icon action.
class ActionButton : public WContainer {
    Q_OBJECT
public:
    struct Params {
        QString icon; // a symbol name
        std::function<void()> onTap {};
        std::optional<double> size {}; // 34w
        std::optional<double> iconSize {}; // 18w
        std::optional<WColor> background {};
        std::optional<WColor> iconColor {};
        double pressedOpacity = 0.4;
        QPointF offset {};
    };
    explicit ActionButton(Params params, QWidget* parent = nullptr);
    struct Look {
        double size = 0;
        double iconSize = 0;
        WColor background;
        WColor iconColor;
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook(const Params& params);
};

// The kit's round icon button: `child` centred in a square box, fading to 0.4 while pressed.
class WIconButtonContainer : public WContainer {
    Q_OBJECT
public:
    WIconButtonContainer(QWidget* child, std::function<void()> onTap, std::optional<double> size = std::nullopt,
        QWidget* parent = nullptr);
};

// A bar showing a web address; when clickable, a click opens it outside the app.
class LinkButton : public WContainer {
    Q_OBJECT
public:
    LinkButton(
        const QString& url, bool clickable, std::optional<WColor> background = std::nullopt, QWidget* parent = nullptr);
};
