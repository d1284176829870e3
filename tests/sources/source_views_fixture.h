#pragma once

#include "ui_kit/sheets_fixture.h"

#include "support/snapshot.h"
#include "support/themed_background.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sourceviewstest {

// The views' world (themes, English texts, a navigator) as a helper, beside a server fixture.
struct SourceViewsUi : SheetsTest {
    void TestBody() override { }
    using ControlsTest::darkMode;
    using SheetsTest::navigator;
    using SheetsTest::openNavigator;
    using SheetsTest::page;
    using SheetsTest::routeCount;
    using SheetsTest::SetUp;
    using SheetsTest::tap;
    using SheetsTest::TearDown;
    using SheetsTest::top;
};

// A themed frame around a view, the size a reviewer looks at.
inline QWidget* sourceViewsFrame(QWidget* view, QSize size)
{
    auto* frame = new QWidget;
    testsupport::fillThemeBackground(*frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(view);
    layout->addStretch(1);
    frame->resize(size);
    frame->setAttribute(Qt::WA_DontShowOnScreen, true);
    frame->show();
    QApplication::processEvents();
    return frame;
}

} // namespace sourceviewstest
