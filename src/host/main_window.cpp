#include "host/main_window.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Ostrel"));
    setObjectName(QStringLiteral("OstrelMainWindow"));

    m_engineView = new QWidget(this);
    m_engineView->setObjectName(QStringLiteral("OstrelEngineView"));
    auto* layout = new QVBoxLayout(m_engineView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(m_engineView);

    m_background = systemAppearanceIsDark() ? darkBackground() : lightBackground();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_background);
    setPalette(palette);
    setAutoFillBackground(true);
    m_engineView->setAutoFillBackground(false);

    // A QMainWindow without bars: its content area is the central widget.
    resize(kInitialContentSize);
    setMinimumSize(kMinimumContentSize);
    // The window stays hidden while the application builds its first page: the content area
    // takes its real size now, so that page is built and laid out for it.
    QWidget::layout()->activate();
}

const QColor& MainWindow::darkBackground()
{
    static const QColor color(Qt::black);
    return color;
}

const QColor& MainWindow::lightBackground()
{
    static const QColor color = QColor::fromRgbF(246 / 255.0f, 246 / 255.0f, 246 / 255.0f, 1.0f);
    return color;
}

bool MainWindow::systemAppearanceIsDark()
{
    const QByteArray forced = qgetenv("OSTREL_APPEARANCE").trimmed().toLower();
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}
