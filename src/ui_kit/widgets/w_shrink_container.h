#pragma once

#include "ui_kit/widgets/w_flex.h"

#include <optional>

// A column only as tall as its children, by default centred on both axes.
class WShrinkContainer : public WColumn {
    Q_OBJECT
public:
    struct Params {
        QWidget* child = nullptr;
        // The content; without it, the one-element list of `child`.
        std::optional<QList<QWidget*>> children {};
        WMainAxisAlignment mainAxisAlignment = WMainAxisAlignment::center;
        WCrossAxisAlignment crossAxisAlignment = WCrossAxisAlignment::center;
        std::optional<double> gap {};
    };

    // Throws WException when neither `children` nor `child` is given.
    explicit WShrinkContainer(const Params& params, QWidget* parent = nullptr);

private:
    static QList<QWidget*> contentOf(const Params& params);
};
