/*
 * Shows one call while it runs and ends by opening the notebook made of it. The constructor builds
 * the widgets, spawns the dialling hint and starts the status timer; a refresh that brings a call
 * replaces m_call and redraws through refreshView(). Status 3 swaps the status timer for the
 * notebook timer, which asks until a notebook arrives, while status 4 leaves through close(). Both
 * ways out set m_closing, so answers that arrive later are dropped. The coroutines can outlive the
 * page, so they test a QPointer before touching members after a wait.
 */
#include "recording/phone/call_page.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "recording/phone/phone_badge.h"
#include "recording/phone/phone_call_provider.h"
#include "recording/phone/tel_link.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/notebook_services.h"
#include "shell/services/services.h"
#include "ui_kit/widgets/w_text.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Layouts take whole pixels, so scaled sizes are rounded to the nearest one, halves away from
// zero: 20.4 gives 20 and 20.5 gives 21.
int callPagePx(double value)
{
    return int(std::lround(value));
}

const WLogger& callPageLogger()
{
    static const WLogger logger(QStringLiteral("CallPage"));
    return logger;
}

// "+14155550100" gives "4155550100". A number without the prefix comes back as it is, and a call
// without v_num gives an empty string.
QString callPageNumberWithoutCountry(const CallModel& call)
{
    QString number = call.v_num.value_or(QString());
    if (number.startsWith(QLatin1String("+1")))
        number.remove(0, 2);
    return number;
}

// The exclamation mark in a circle of the status line.
class CallStatusIcon : public QWidget {
public:
    CallStatusIcon(double size, WColor color)
        : m_color(color)
    {
        setObjectName(QStringLiteral("callStatusIcon"));
        const int side = callPagePx(size);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = width();
        // side is a double, so side / 12 keeps its fraction: a 16 pixel icon gets a stroke of
        // about 1.33, and below 14.4 pixels the floor of 1.2 holds.
        const double stroke = std::max(1.2, side / 12);
        painter.setPen(QPen(m_color.toQColor(), stroke));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so the rect shrinks by half a stroke on each side;
        // otherwise the widget's edge would cut off part of the ring.
        painter.drawEllipse(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        painter.setPen(QPen(m_color.toQColor(), stroke, Qt::SolidLine, Qt::RoundCap));
        // In a 16 pixel icon the bar runs from y 4.32 to 9.28, and the dot's centre is at 11.68
        // with a radius of about 0.93.
        painter.drawLine(QPointF(side / 2, side * 0.27), QPointF(side / 2, side * 0.58));
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.toQColor());
        painter.drawEllipse(QPointF(side / 2, side * 0.73), stroke * 0.7, stroke * 0.7);
    }

private:
    WColor m_color;
};

} // namespace

QString CallModelExtension::friendlyVirtualNumber(const CallModel& call)
{
    return QStringLiteral("🇺🇸+1 ") + callPageNumberWithoutCountry(call);
}

QString CallPage::statusText(std::optional<qint64> status)
{
    // An empty optional equals none of these numbers, so a call without a status falls through to
    // the forwarding text.
    if (status == 3)
        return QStringLiteral("Call completed.\nGenerating notebook...");
    if (status == 2 || status == 4)
        return QStringLiteral("Recording in progress...");
    return QStringLiteral("We wil forward the call and record it for you");
}

bool CallPage::showsStatusIcon(std::optional<qint64> status)
{
    return status == 2 || status == 4;
}

CallPage::CallPage(CallModel call, QWidget* parent)
    : QWidget(parent)
    , m_call(std::move(call))
{
    setObjectName(QStringLiteral("CallPage"));
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();

    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(callPagePx(24_w), callPagePx(48_h), callPagePx(24_w), callPagePx(24_h));
    outer->setSpacing(callPagePx(20_h));
    outer->addWidget(new PhoneBadge(true), 0, Qt::AlignHCenter);

    m_titleBlock = new QWidget;
    m_titleBlock->setObjectName(QStringLiteral("callTitleBlock"));
    m_titleBlock->setCursor(Qt::PointingHandCursor);
    m_titleBlock->installEventFilter(this);
    auto* titleColumn = new QVBoxLayout(m_titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(callPagePx(6_h));
    auto* heading
        = new WText(QStringLiteral("Recording Call"), { .style = texts.headingSmall, .textAlign = WTextAlign::center });
    heading->setObjectName(QStringLiteral("callHeading"));
    // The label lets mouse events through, so they go straight to m_titleBlock, the one widget
    // that eventFilter() handles itself.
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleColumn->addWidget(heading);
    m_number = new WText(QString(), { .style = texts.titleLarge, .textAlign = WTextAlign::center });
    m_number->setObjectName(QStringLiteral("callNumber"));
    m_number->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleColumn->addWidget(m_number);
    outer->addWidget(m_titleBlock, 0, Qt::AlignHCenter);

    auto* statusRow = new QWidget;
    auto* row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(callPagePx(6_w));
    const WTextStyle statusStyle = texts.mainbodyMedium.copyWith({ .color = colors.text.withOpacity(0.6) });
    // The icon is 2 larger than the text beside it: a font size of 14, also the fallback when the
    // style has none, gives 16.
    m_statusIcon = new CallStatusIcon(statusStyle.fontSize.value_or(14) + 2, colors.orange);
    row->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_status = new WText(QString(), { .style = statusStyle, .textAlign = WTextAlign::center });
    m_status->setObjectName(QStringLiteral("callStatus"));
    row->addWidget(m_status);
    outer->addWidget(statusRow, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    m_layout = new PageLayout({ .title = QStringLiteral("Record Call"), .body = body });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);
    // refreshView() writes to the number, the status line and the icon, so it must come after all
    // three exist.
    refreshView();

    // A QCoro task runs at once up to its first wait, so whatever it reads there, such as m_call,
    // has to be set before this line.
    spawn(tryToInvokeCall(), QStringLiteral("CallPage.invokeCall"));
    if (PhoneCallProvider* provider = PhoneCallProvider::find())
        provider->setCurrentCall(m_call);
    QPointer<CallPage> self(this);
    m_statusTimer.setInterval(std::chrono::milliseconds(kStatusIntervalMs), [self](WPeriodicTimer& timer) {
        if (self)
            spawn(self->statusTick(timer.tick()), QStringLiteral("CallPage.statusTick"));
    });
}

// Stops both timers and a pending long press, then clears the provider's current call, which the
// constructor set.
CallPage::~CallPage()
{
    m_statusTimer.clear();
    m_notebookTimer.clear();
    m_longPress.cancel();
    if (PhoneCallProvider* provider = PhoneCallProvider::find())
        provider->setCurrentCall(std::nullopt);
}

void CallPage::refreshView()
{
    m_number->setText(CallModelExtension::friendlyVirtualNumber(m_call));
    m_status->setText(statusText(m_call.status));
    m_statusIcon->setVisible(showsStatusIcon(m_call.status));
}

// The dialog is set up without a confirm button and its result is not read, so the number is
// opened once the dialog is done. Where TelLink cannot open numbers, the coroutine ends without
// asking.
QCoro::Task<void> CallPage::tryToInvokeCall()
{
    QPointer<CallPage> self(this);
    // Copied before the first wait, so that opening the number after the dialog needs nothing from
    // the page.
    const QString number = m_call.v_num.value_or(QString());
    const bool dialable = co_await TelLink::canOpen();
    if (!self || !dialable)
        co_return;
    WConfirmDialogOptions options;
    options.title = wTr(Msg::pageCallingCallOstrelToRecordYourCall);
    options.titleTextStyle = myTextTheme().titleMedium.copyWith({ .fontSize = 14 });
    options.description = wTr(Msg::pageCallingYouWillCallOurNumberAndWeWillForwardTheCallForYou);
    options.cancelText = QStringLiteral("OK");
    options.showConfirm = false;
    QCoro::Task<bool> asking = WPageUtils::showCenterConfirmDialog(this, options);
    co_await asking;
    co_await TelLink::open(number);
}

// Ticks come every 3000 ms. With status 0 or 2 the even ones return early, which leaves one
// request in 6 seconds; with other statuses each tick asks.
QCoro::Task<void> CallPage::statusTick(int tick)
{
    QPointer<CallPage> self(this);
    // Before the call rings and while it is recorded the server changes little: every other tick.
    if ((m_call.status == 0 || m_call.status == 2) && tick % 2 == 0)
        co_return;
    PhoneCallProvider* provider = PhoneCallProvider::find();
    if (!provider)
        co_return;
    std::optional<CallModel> fresh;
    try {
        fresh = co_await provider->refreshCall(m_call);
    } catch (...) {
        // One failed refresh is not the end of the call: the next tick asks again.
        callPageLogger().warning(QStringLiteral("refreshCall error: ") + describeError(std::current_exception()));
        co_return;
    }
    if (!self || m_closing)
        co_return;
    // An empty result keeps the call as it was, and the status checks below then run on the old
    // value.
    if (fresh) {
        m_call = *fresh;
        refreshView();
    }
    // The call is over but its notebook may not be ready, so polling moves from the call to the
    // notebook.
    if (m_call.status == 3) {
        m_statusTimer.clear();
        startNotebookTimer();
    } else if (m_call.status == 4) {
        close();
    }
}

void CallPage::startNotebookTimer()
{
    // Requests can overlap, so a second answer with status 3 may get here; the running timer is
    // then left as it is.
    if (m_notebookTimer.isActive())
        return;
    QPointer<CallPage> self(this);
    m_notebookTimer.setInterval(std::chrono::milliseconds(kNotebookIntervalMs), [self](WPeriodicTimer&) {
        if (self)
            spawn(self->notebookTick(), QStringLiteral("CallPage.notebookTick"));
    });
}

// Asks once for the notebook. A failure or an empty answer leaves the timer running, so the next
// tick, 2000 ms after this one, tries again.
QCoro::Task<void> CallPage::notebookTick()
{
    QPointer<CallPage> self(this);
    PhoneCallProvider* provider = PhoneCallProvider::find();
    if (!provider)
        co_return;
    std::optional<std::pair<CallModel, NotebookModel>> fetched;
    try {
        fetched = co_await provider->fetchNotebook(m_call);
    } catch (...) {
        callPageLogger().warning(QStringLiteral("fetchNotebook error: ") + describeError(std::current_exception()));
        co_return;
    }
    if (!self || !fetched || m_closing)
        co_return;
    m_notebookTimer.clear();
    openNotebook(fetched->second);
}

// The notebook takes the place of every page above the first one.
void CallPage::openNotebook(const NotebookModel& notebook)
{
    // Set before anything is closed, so that a status or notebook request still under way finds it
    // and does not navigate a second time.
    m_closing = true;
    m_statusTimer.clear();
    m_notebookTimer.clear();
    // Looked up while the page is still in place, because the steps below can remove it. From here
    // on no member of the page is used.
    QWidget* navigator = &WNavigatorUtils::navigatorOf(this);
    MacDesktopSubPageController& subPages = MacDesktopSubPageController::instance();
    while (subPages.hasSubPage())
        subPages.pop();
    WNavigatorUtils::offUntilFirst(navigator);
    QWidget* details = Services::get<NotebookServices>().buildDetailsPage({ .notebook = notebook,
                                                                              .isCreate = false,
                                                                              .source = std::nullopt,
                                                                              .note = std::nullopt,
                                                                              .embedded = false,
                                                                              .onClose = {} },
        nullptr);
    spawn(WNavigatorUtils::push(navigator, details), QStringLiteral("CallPage.openNotebook"));
}

// Leaves by the layout's back action. The m_closing check makes a second call do nothing, also
// once openNotebook() has begun.
void CallPage::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_statusTimer.clear();
    m_notebookTimer.clear();
    if (m_layout)
        m_layout->runBackAction();
}

// Offers one action for the service number: calling it where TelLink can open numbers, else
// copying it. The label shows the spaced form, such as "+1 4155550100", while the stored v_num is
// what gets dialled or copied.
QCoro::Task<void> CallPage::showCallSheet()
{
    QPointer<CallPage> self(this);
    const QString number = m_call.v_num.value_or(QString());
    const QString label = QStringLiteral("+1 ") + callPageNumberWithoutCountry(m_call);
    const bool dialable = co_await TelLink::canOpen();
    if (!self)
        co_return;
    WActionOption option;
    option.key = QStringLiteral("confirm");
    option.label = dialable ? wTr(Msg::pageCallingCallX, { { QStringLiteral("x"), label } })
                            : wTr(Msg::pageCallingCopyX, { { QStringLiteral("x"), label } });
    option.icon = QStringLiteral("phone");
    std::vector<WActionOption> options { option };
    QCoro::Task<std::optional<WActionOption>> asking = WPageUtils::showModalActionSheet(this, std::move(options));
    const std::optional<WActionOption> picked = co_await asking;
    // Dismissing the sheet gives no option, and then nothing happens. The lines below use only
    // locals, so they still work if the page has gone meanwhile.
    if (!picked || picked->key != QLatin1String("confirm"))
        co_return;
    if (dialable)
        co_await TelLink::open(number);
    else
        co_await WCoreUtils::copy(number);
}

void CallPage::handleLongPress()
{
    spawn(WCoreUtils::copy(m_call.v_num.value_or(QString())), QStringLiteral("CallPage.copy"));
}

// Tells a tap from a long press on the title block. A left press starts a 500 ms timer: released
// after 300 ms it opens the call sheet, while held for 700 ms it copies the number at 500 and the
// release does nothing more.
bool CallPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_titleBlock)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_longPressed = false;
            // A timer left from an earlier press must not fire during this one.
            m_longPress.cancel();
            QPointer<CallPage> self(this);
            m_longPress = WUiClock::instance().singleShot(kLongPressMs, this, [self] {
                if (!self)
                    return;
                self->m_longPressed = true;
                self->handleLongPress();
            });
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool wasLong = m_longPressed;
            m_longPress.cancel();
            // Letting go outside the block cancels the tap, as with an ordinary button.
            if (!wasLong && m_titleBlock->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                spawn(showCallSheet(), QStringLiteral("CallPage.callSheet"));
            return true;
        }
        break;
    case QEvent::ContextMenu:
        // A secondary click stands for the long press.
        handleLongPress();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
