#pragma once

#include <QColor>
#include <QtGlobal>

#include <cmath>
#include <optional>

// A 32-bit ARGB colour. A dynamic system colour also carries its dark variant;
// it reads as its light value until resolved against the appearance.
class WColor {
public:
    constexpr WColor() = default;
    constexpr WColor(quint32 argb)
        : m_argb(argb)
    { }
    constexpr WColor(quint32 light, quint32 dark)
        : m_argb(light)
        , m_dark(dark)
    { }

    constexpr quint32 value() const { return m_argb; }
    constexpr int alpha() const { return int((m_argb >> 24) & 0xFF); }
    constexpr int red() const { return int((m_argb >> 16) & 0xFF); }
    constexpr int green() const { return int((m_argb >> 8) & 0xFF); }
    constexpr int blue() const { return int(m_argb & 0xFF); }
    constexpr bool isDynamic() const { return m_dark.has_value(); }
    constexpr std::optional<quint32> darkValue() const { return m_dark; }

    // The variant for the given appearance; a plain colour is itself in both.
    constexpr WColor resolve(bool light) const { return WColor(light || !m_dark ? m_argb : *m_dark); }

    // The colour with red, green and blue kept and alpha = round(opacity × 255),
    // halves away from zero. A dynamic colour keeps both variants.
    WColor withOpacity(double opacity) const
    {
        const quint32 alpha = quint32(std::lround(opacity * 255.0)) & 0xFF;
        const quint32 light = (m_argb & 0x00FFFFFFu) | (alpha << 24);
        if (!m_dark)
            return WColor(light);
        return WColor(light, (*m_dark & 0x00FFFFFFu) | (alpha << 24));
    }

    constexpr WColor withAlpha(int alpha) const
    {
        return WColor((m_argb & 0x00FFFFFFu) | (quint32(alpha & 0xFF) << 24));
    }

    QColor toQColor() const { return QColor::fromRgba(m_argb); }

    constexpr bool operator==(const WColor&) const = default;

private:
    quint32 m_argb = 0;
    std::optional<quint32> m_dark;
};

// The one way translucent colours are made.
inline WColor wWithOpacity(const WColor& color, double opacity)
{
    return color.withOpacity(opacity);
}

namespace WColors {
inline constexpr WColor transparent { 0x00000000 };
inline constexpr WColor black { 0xFF000000 };
inline constexpr WColor white { 0xFFFFFFFF };
// The platform's dynamic system colours: light value first, dark variant second.
inline constexpr WColor systemGreen { 0xFF34C759, 0xFF30D158 };
inline constexpr WColor systemBlue { 0xFF007AFF, 0xFF0A84FF };
inline constexpr WColor systemRed { 0xFFFF3B30, 0xFFFF453A };
} // namespace WColors
