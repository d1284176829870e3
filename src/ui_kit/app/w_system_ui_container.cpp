/*
 * Lays out one child edge to edge and stores the given style for later reading, without applying
 * it.
 */
#include "ui_kit/app/w_system_ui_container.h"

#include <QVBoxLayout>

WSystemUiContainer::WSystemUiContainer(WSystemUiOverlayStyle style, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}
