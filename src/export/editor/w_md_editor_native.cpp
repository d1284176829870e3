/*
 * Lays out the editor over its toolbar and turns toolbar and popup taps into editor commands. A
 * toolbar tap goes through setOpenType, which builds a popup; a tap in the popup starts a
 * coroutine that focuses the editor, sends the command, takes over a text reply and closes the
 * popup. Edits reported by the editor and text replies both end in change, which keeps m_md
 * current and tells the owner. An application-wide event filter closes the popup on a press
 * elsewhere and sets a short lock against reopening it. Callbacks and coroutines hold a QPointer
 * to the view, because it may be destroyed before they run.
 */
#include "export/editor/w_md_editor_native.h"

#include "export/editor/w_md_editor_popup.h"
#include "export/editor/w_md_editor_toolbar.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_exception.h"
#include "kit/w_string_utils.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

int mdnPx(double value)
{
    return int(std::lround(value));
}

// A popup row or icon to its command.
QString mdnCommandOf(const QString& id)
{
    static const QHash<QString, QString> commands {
        { QStringLiteral("h2"), QStringLiteral("insertH2") },
        { QStringLiteral("h4"), QStringLiteral("insertH4") },
        { QStringLiteral("paragraph"), QStringLiteral("insertText") },
        { QStringLiteral("bold"), QStringLiteral("insertBold") },
        { QStringLiteral("italic"), QStringLiteral("insertItalic") },
        { QStringLiteral("underline"), QStringLiteral("insertUnderline") },
        { QStringLiteral("bulleted"), QStringLiteral("insertBullet") },
        { QStringLiteral("numbered"), QStringLiteral("insertNumber") },
        { QStringLiteral("quote"), QStringLiteral("insertQuote") },
    };
    // An unknown id gives an empty string, which handleTapToolbarAction takes as nothing to do.
    return commands.value(id);
}

// A strip in the page's background between the editor and the toolbar.
class MdnStrip : public QWidget {
public:
    explicit MdnStrip(WColor color)
        : m_color(color)
    { }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color.toQColor()); }

private:
    WColor m_color;
};

} // namespace

WMdEditorNative::WMdEditorNative(QString md, std::function<void(const QString&)> onChange, WMdEditorFactory factory,
    QString theme, QWidget* parent)
    : QWidget(parent)
    , m_md(std::move(md))
    , m_onChange(std::move(onChange))
    , m_debounceId(WStringUtils::randomString())
{
    setObjectName(QStringLiteral("WMdEditorNative"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The parameter md has been moved from by now, so the factory is given m_md. Both an empty
    // factory and a null result leave the view without a channel.
    if (factory)
        m_channel = factory({ .md = m_md, .theme = theme }, this);
    if (m_channel) {
        connect(m_channel, &WMdEditorChannel::onMdChange, this, [this](const QString& text) { change(text); });
        column->addWidget(m_channel, 1);
    } else {
        // Takes the editor's place in the layout, so the toolbar stays at the bottom.
        column->addStretch(1);
    }
    auto* strip = new MdnStrip(myColorTheme().background);
    strip->setFixedHeight(mdnPx(12_h));
    column->addWidget(strip);
    column->addSpacing(mdnPx(4_h));
    QPointer<WMdEditorNative> self(this);
    m_toolbar = new WMdEditorToolbar([self](WMdEditorType type) {
        if (self)
            self->handleTapToolbar(type);
    });
    column->addWidget(m_toolbar);
    m_marker = new QWidget;
    m_marker->setObjectName(QStringLiteral("bottomMarker"));
    m_marker->setFixedHeight(0);
    column->addWidget(m_marker);
    // Presses land on other widgets, such as the editor or the page around it, so only a filter on
    // the application lets this view see them.
    qApp->installEventFilter(this);
}

WMdEditorNative::~WMdEditorNative()
{
    qApp->removeEventFilter(this);
    // Drops a refresh that is still waiting under this view's id.
    WDebounceAndThresholdUtils::instance().removeDebounce(m_debounceId);
}

// With no channel the exception is stored in the task and reaches whoever awaits it.
QCoro::Task<QVariant> WMdEditorNative::sendMessage(QString method, QVariantMap payload)
{
    QPointer<WMdEditorChannel> channel = m_channel;
    if (!channel)
        throw WException(QStringLiteral("error"), QStringLiteral("The Markdown editor is not ready."));
    QCoro::Task<QVariant> reply = channel->send(std::move(method), std::move(payload));
    co_return co_await std::move(reply);
}

void WMdEditorNative::change(const QString& md)
{
    // Stored before the callback runs, so an owner that reads md() from it gets the new text.
    m_md = md;
    QPointer<WMdEditorNative> self(this);
    // Each change starts the wait again: edits at 0, 100 and 250 ms give one refresh, at about 450
    // ms. A view that is hidden by then skips it, and refreshCount does not grow.
    WDebounceAndThresholdUtils::instance().debounce(m_debounceId, std::chrono::milliseconds(kDebounceMs), [self] {
        if (self && self->isVisible()) {
            ++self->m_refreshCount;
            self->placePopup();
            self->update();
        }
    });
    if (m_onChange)
        m_onChange(md);
}

void WMdEditorNative::handleTapToolbar(WMdEditorType type)
{
    // Handled before the lock is tested, so hiding the keyboard works even just after a popup was
    // closed.
    if (type == WMdEditorType::unfocus) {
        if (m_channel)
            spawn(sendMessage(QStringLiteral("hideKeyboard")), QStringLiteral("WMdEditorNative.hideKeyboard"));
        setOpenType(WMdEditorType::none);
        return;
    }
    if (m_closingLock || type == m_open || type == WMdEditorType::none)
        return;
    setOpenType(type);
}

// The id is taken by value because the coroutine outlives the call that started it. If "focus" or
// the command fails, the exception leaves the coroutine and the popup stays open.
QCoro::Task<void> WMdEditorNative::handleTapToolbarAction(QString id)
{
    QPointer<WMdEditorNative> self(this);
    const QString method = mdnCommandOf(id);
    if (method.isEmpty())
        co_return;
    QCoro::Task<QVariant> focusing = sendMessage(QStringLiteral("focus"));
    co_await std::move(focusing);
    // The view may have been destroyed during the wait, so no member may be used before this test;
    // the same holds after the command.
    if (!self)
        co_return;
    QVariantMap payload;
    if (id == QLatin1String("paragraph"))
        payload.insert(QStringLiteral("content"), QStringLiteral("\n"));
    QCoro::Task<QVariant> command = self->sendMessage(method, payload);
    const QVariant reply = co_await std::move(command);
    if (!self)
        co_return;
    // Any other reply means there is no new text to take over, and m_md stays as it is.
    if (reply.typeId() == QMetaType::QString)
        self->change(reply.toString());
    // Not awaited, so the popup closes without waiting for the styles.
    if (id == QLatin1String("paragraph"))
        spawn(self->sendMessage(QStringLiteral("applyStyles")), QStringLiteral("WMdEditorNative.applyStyles"));
    self->setOpenType(WMdEditorType::none);
}

void WMdEditorNative::setOpenType(WMdEditorType type)
{
    m_open = type;
    m_toolbar->setOpenType(type);
    // The call may come from a tap inside this very popup, so it is hidden now and deleted later
    // from the event loop. Clearing m_popup at once makes the event filter and placePopup ignore
    // it in the meantime.
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
        m_popup = nullptr;
    }
    if (type == WMdEditorType::none)
        return;
    QPointer<WMdEditorNative> self(this);
    m_popup = new WMdEditorPopup(type, [self](const QString& id) {
        if (self)
            spawn(self->handleTapToolbarAction(id), QStringLiteral("WMdEditorNative.action"));
    }, this);
    placePopup();
    m_popup->show();
    m_popup->raise();
}

void WMdEditorNative::placePopup()
{
    if (!m_popup || m_open == WMdEditorType::none)
        return;
    QWidget* button = m_toolbar->button(m_open);
    if (!button)
        return;
    QWidget* top = window();
    const QPoint corner = button->mapTo(top, QPoint(0, 0));
    // A marker that is not visible has no useful position, so the window's bottom edge serves
    // instead.
    const double markerY = m_marker->isVisible() ? m_marker->mapTo(top, QPoint(0, 0)).y() : top->height();
    m_popupLeft = corner.x();
    // The popup's bottom edge ends up 15 scaled units above the button's top. With the marker at
    // 800, the button at 760 and a scale of 1, this is 800 - 760 + 15 = 55, which puts the edge at
    // 745.
    m_popupBottom = markerY - corner.y() + 15_h;
    // In this view's coordinates: the popup's bottom edge lies `m_popupBottom` above the marker.
    const QPoint origin = mapFrom(top, QPoint(int(m_popupLeft), int(std::lround(markerY - m_popupBottom))));
    // The move below subtracts the popup's height, so its size must be settled first.
    m_popup->adjustSize();
    m_popup->move(origin.x(), origin.y() - m_popup->height());
}

void WMdEditorNative::closeByTapOutside()
{
    if (m_closingLock)
        return;
    // The press that closes the popup may also be a tap on a toolbar button. While the lock holds,
    // handleTapToolbar drops that tap, so the popup is not opened again at once.
    m_closingLock = true;
    setOpenType(WMdEditorType::none);
    QPointer<WMdEditorNative> self(this);
    WUiClock::instance().singleShot(kCloseLockMs, this, [self] {
        if (self)
            self->m_closingLock = false;
    });
}

bool WMdEditorNative::eventFilter(QObject* watched, QEvent* event)
{
    // This runs for events of the whole application, and the press can also be delivered to a
    // QWindow, so the type is tested before the cast to QWidget.
    if (event->type() == QEvent::MouseButtonPress && m_popup && m_open != WMdEditorType::none
        && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Presses in other windows are ignored, and those on the popup or its children are left to
        // the popup.
        if (widget->window() == window() && widget != m_popup && !m_popup->isAncestorOf(widget))
            closeByTapOutside();
    }
    // The press is not consumed, so the widget under it still reacts.
    return QWidget::eventFilter(watched, event);
}

void WMdEditorNative::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The popup is not in the layout, so it has to be moved by hand when the view changes size.
    placePopup();
}
