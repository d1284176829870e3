#pragma once

// A page shown as an in-window sub page over the whole window (no home page around it), and the
// check that its title and its body's first content start at one x.

#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_host.h"
#include "support/snapshot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>

namespace subpagetest {

// A sub-page scope of `size` holding `page`, shown off screen.
inline std::unique_ptr<MacEmbeddedSubPageScope> showAsSubPage(QWidget* page, QSize size = QSize(1000, 760))
{
    auto scope = std::make_unique<MacEmbeddedSubPageScope>([](std::optional<QVariant>) {});
    auto* layout = new QVBoxLayout(scope.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    scope->resize(size);
    scope->setAttribute(Qt::WA_DontShowOnScreen);
    scope->show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    return scope;
}

inline int leftIn(const QWidget* widget, const QWidget* root)
{
    return widget->mapTo(root, QPoint()).x();
}

// The visible innermost view nearest the top of `view` (leftmost of a row): its first content.
inline QWidget* firstContent(QWidget* view)
{
    QWidget* first = nullptr;
    QPoint at;
    for (QWidget* text : view->findChildren<QWidget*>()) {
        if (!text->isVisibleTo(view) || text->size().isEmpty()
            || text->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            continue;
        const QPoint pos = text->mapTo(view, QPoint());
        if (!first || pos.y() < at.y() || (pos.y() == at.y() && pos.x() < at.x())) {
            first = text;
            at = pos;
        }
    }
    return first;
}

// Writes the snapshot `name` of `root` and checks the page's title starts where `content` does.
inline void expectTitleAlignedWith(QWidget* root, PageLayout* frame, const QWidget* content, const QString& name)
{
    const std::string label = name.toStdString();
    const QImage image = testsupport::writeSnapshot(root, name);
    EXPECT_FALSE(image.isNull()) << label;
    ASSERT_NE(frame, nullptr) << label;
    ASSERT_TRUE(frame->isEmbedded()) << label;
    ASSERT_NE(frame->titleText(), nullptr) << label;
    ASSERT_NE(content, nullptr) << label;
    ASSERT_TRUE(content->isVisible()) << label;
    const int title = leftIn(frame->titleText(), root);
    EXPECT_GT(title, leftIn(frame->backControl(), root)) << label;
    EXPECT_EQ(leftIn(content, root), title) << label;
}

} // namespace subpagetest
