#pragma once

#include "kit/theme/w_text_style.h"

#include <QString>
#include <QWidget>

#include <optional>

class WText;

// One bulleted line: a bullet ("-" unless `leading` replaces it), a gap and
// the text, all in `style` unless they set their own.
class WLi : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::optional<QString> text {};
        std::optional<WTextStyle> style {};
        // Between bullet and text; 4 w when not given.
        std::optional<double> gap {};
        QWidget* leading = nullptr;
    };
    explicit WLi(const Params& params, QWidget* parent = nullptr);

    QWidget* leading() const { return m_leading; }
    WText* textView() const { return m_text; }
    double gap() const { return m_gap; }

private:
    QWidget* m_leading;
    WText* m_text;
    double m_gap;
};
