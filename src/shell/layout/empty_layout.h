#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_context.h"

#include <QWidget>

#include <optional>

class PageScaffold;
class WSystemUiContainer;

// The bare frame of the sign-in and questionnaire pages: `child` as the body on the
// background colour (the theme's page background when none), with the system-bar style
// (the theme's when none).
class EmptyLayout : public QWidget {
    Q_OBJECT
public:
    EmptyLayout(QWidget* child, std::optional<WColor> backgroundColor = std::nullopt,
        std::optional<WSystemUiOverlayStyle> systemOverlayStyle = std::nullopt, QWidget* parent = nullptr);

    WSystemUiContainer* container() const { return m_container; }
    PageScaffold* scaffold() const { return m_scaffold; }

private:
    WSystemUiContainer* m_container;
    PageScaffold* m_scaffold;
};
