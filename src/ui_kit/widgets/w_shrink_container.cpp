/*
 * Makes a column that takes only the length of its content, by fixing the main axis size to min.
 */
#include "ui_kit/widgets/w_shrink_container.h"

#include "kit/w_exception.h"

QList<QWidget*> WShrinkContainer::contentOf(const Params& params)
{
    // A given list wins over child, even when empty. With neither, the throw happens before the
    // column is constructed.
    if (params.children)
        return *params.children;
    if (!params.child)
        throw WException(QStringLiteral("error"), QStringLiteral("WShrinkContainer needs a child or children"));
    return { params.child };
}

WShrinkContainer::WShrinkContainer(const Params& params, QWidget* parent)
    : WColumn(contentOf(params),
        { .crossAxisAlignment = params.crossAxisAlignment,
            .mainAxisAlignment = params.mainAxisAlignment,
            .mainAxisSize = WMainAxisSize::min,
            .gap = params.gap.value_or(0) },
        parent)
{ }
