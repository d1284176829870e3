/*
 * Builds a page from the inside out: the child becomes the body of a scaffold, the scaffold goes
 * into a system-bar container, and a layout without margins makes that container fill the widget.
 */
#include "shell/layout/empty_layout.h"

#include "kit/theme/w_theme_context.h"
#include "shell/layout/page_scaffold.h"
#include "ui_kit/app/w_system_ui_container.h"

#include <QVBoxLayout>

EmptyLayout::EmptyLayout(QWidget* child, std::optional<WColor> backgroundColor,
    std::optional<WSystemUiOverlayStyle> systemOverlayStyle, QWidget* parent)
    : QWidget(parent)
{
    // `value_or` evaluates its argument even when a colour is given, so the theme is read either
    // way.
    m_scaffold = new PageScaffold({
        .body = child,
        .resizeToAvoidBottomInset = true,
        .background = backgroundColor.value_or(myTheme().themeData().scaffoldBackgroundColor),
    });
    m_container = new WSystemUiContainer(systemOverlayStyle.value_or(themeSystemUiOverlayStyle()), m_scaffold);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_container);
}
