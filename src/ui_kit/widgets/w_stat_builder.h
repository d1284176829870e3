#pragma once

#include "kit/models/w_stat.h"

#include <QWidget>

#include <functional>

// Shows one of four views by a load state: a spinner while unset or loading, the content on
// success, an error view with a retry button on error.
class WStatBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    struct Options {
        WStat stat = WStat::unset;
        Builder builder;
        Builder loadingBuilder {};
        Builder errorBuilder {};
        std::function<void()> onRetry {};
    };

    explicit WStatBuilder(Options options, QWidget* parent = nullptr);

    QWidget* shown() const { return m_shown; }

private:
    QWidget* buildDefaultError();

    Options m_options;
    QWidget* m_shown = nullptr;
};
