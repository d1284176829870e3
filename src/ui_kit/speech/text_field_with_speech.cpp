#include "ui_kit/speech/text_field_with_speech.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/speech/stt_utils.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

constexpr qint64 kSttStopDelayMs = 200;
constexpr qint64 kSttNextTickMs = 16;

} // namespace

// --- The listening pill.

SttListeningIndicator::SttListeningIndicator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sttIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    const WScreenUtil& screen = WScreenUtil::instance();
    auto* icon = new WIcon(QStringLiteral("mic.fill"), screen.w(18), WColor(0xFFFFFFFF), this);
    icon->setObjectName(QStringLiteral("sttIndicatorIcon"));
    const int side = int(std::lround(screen.w(18)));
    icon->setGeometry(int(std::lround(screen.w(10))), (height() - side) / 2, side, side);
}

QSize SttListeningIndicator::sizeHint() const
{
    const WScreenUtil& screen = WScreenUtil::instance();
    return QSize(int(std::lround(screen.w(66))), int(std::lround(screen.h(26))));
}

void SttListeningIndicator::paintEvent(QPaintEvent*)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kFill));
    const QRectF box(rect());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const double icon = screen.w(18);
    const double left = screen.w(10);
    const double dividerX = left + icon + screen.w(6);
    painter.fillRect(QRectF(dividerX, 0, std::max(0.4, screen.w(0.4)), box.height()), QColor(255, 255, 255, 128));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(int(std::lround(screen.sp(13))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(dividerX + screen.w(6), 0, box.width() - dividerX - screen.w(6), box.height()),
        Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("EN"));
}

// --- The field.

TextFieldWithSpeech::TextFieldWithSpeech(Params params, QWidget* parent)
    : QFrame(parent)
    , m_speechParams(std::move(params))
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColorTheme& c = myColorTheme();
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(int(std::lround(screen.w(m_speechParams.paddingH))),
        int(std::lround(screen.h(m_speechParams.paddingV))), int(std::lround(screen.w(m_speechParams.paddingH))),
        int(std::lround(screen.h(m_speechParams.paddingV))));
    m_row->setSpacing(int(std::lround(screen.w(m_speechParams.gap))));
    if (m_speechParams.prefix)
        m_row->addWidget(m_speechParams.prefix, 0, Qt::AlignVCenter);
    const WTextStyle style = myTextTheme().mainbodyMedium;
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, wPaintColor(style.color.value_or(c.text)));
    // Without a hint style: the field's style in the icon colour.
    palette.setColor(QPalette::PlaceholderText, wPaintColor(c.icon));
    if (m_speechParams.maxLines == 1) {
        auto* line = new QLineEdit(this);
        line->setFrame(false);
        line->setFont(style.toFont());
        line->setPalette(palette);
        line->setAttribute(Qt::WA_MacShowFocusRect, false);
        line->setPlaceholderText(m_speechParams.hintText.value_or(QString()));
        m_row->addWidget(line, 1);
        attachField(line);
        connect(line, &QLineEdit::returnPressed, this, [this] {
            if (m_speechParams.onSubmitted)
                m_speechParams.onSubmitted(text());
        });
    } else {
        auto* plain = new QPlainTextEdit(this);
        plain->setFrameShape(QFrame::NoFrame);
        plain->setFont(style.toFont());
        plain->setPalette(palette);
        plain->viewport()->setAutoFillBackground(false);
        plain->setPlaceholderText(m_speechParams.hintText.value_or(QString()));
        m_row->addWidget(plain, 1);
        attachField(plain);
    }
    fieldWidget()->setEnabled(m_speechParams.enabled);
    if (m_speechParams.autofocus)
        setFocusProxy(fieldWidget());
    updateTrailing();
}

TextFieldWithSpeech::TextFieldWithSpeech(Params params, QWidget* parent, OwnLayout)
    : QFrame(parent)
    , m_speechParams(std::move(params))
    , m_ownLayout(true)
{ }

TextFieldWithSpeech::~TextFieldWithSpeech()
{
    // Disposing cancels the subscription and the timer; the pill goes with its window.
    m_timer.cancel();
    if (m_subscription)
        m_subscription->cancel();
    qApp->removeEventFilter(this);
    if (m_indicator)
        m_indicator->deleteLater();
}

void TextFieldWithSpeech::attachField(QLineEdit* field)
{
    m_line = field;
    field->installEventFilter(this);
    // User edits only: dictation's own writes are not typing.
    connect(field, &QLineEdit::textEdited, this, [this] { userEdited(); });
    connect(field, &QLineEdit::textChanged, this, [this] { updateTrailing(); });
}

void TextFieldWithSpeech::attachField(QPlainTextEdit* field)
{
    m_plain = field;
    field->installEventFilter(this);
    field->viewport()->installEventFilter(this);
    connect(field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_writing)
            userEdited();
        updateTrailing();
    });
}

void TextFieldWithSpeech::userEdited()
{
    // Typing stops dictation before the change reaches onChanged.
    if (isDictating())
        _handleStopStt();
    if (m_speechParams.onChanged)
        m_speechParams.onChanged(text());
}

QString TextFieldWithSpeech::text() const
{
    if (m_line)
        return m_line->text();
    return m_plain ? m_plain->toPlainText() : QString();
}

void TextFieldWithSpeech::setText(const QString& text)
{
    writeText(text);
}

void TextFieldWithSpeech::writeText(const QString& text)
{
    m_writing = true;
    if (m_line)
        m_line->setText(text);
    else if (m_plain)
        m_plain->setPlainText(text);
    m_writing = false;
    updateTrailing();
}

QWidget* TextFieldWithSpeech::fieldWidget() const
{
    if (m_line)
        return m_line;
    return m_plain;
}

QWidget* TextFieldWithSpeech::micButton() const
{
    return m_micShown ? m_mic : nullptr;
}

void TextFieldWithSpeech::updateTrailing()
{
    if (m_ownLayout || !m_row)
        return;
    const WScreenUtil& screen = WScreenUtil::instance();
    if (!m_trailing) {
        if (m_speechParams.hasOptions) {
            m_trailing = new QWidget(this);
            m_trailing->setFixedWidth(int(std::lround(screen.w(14))));
        } else if (m_speechParams.trailingBuilder) {
            m_trailing = m_speechParams.trailingBuilder(this, [this] { _handleStartStt(); });
        } else {
            m_mic = new WContainer({ .child = new WIcon(QStringLiteral("mic.fill"), screen.w(17), myColorTheme().icon),
                .onTap = [this] { _handleStartStt(); },
                .size = screen.w(24),
                .center = true });
            m_mic->setObjectName(QStringLiteral("sttMic"));
            m_mic->setCursor(Qt::PointingHandCursor);
            m_trailing = m_mic;
        }
        if (m_trailing)
            m_row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    if (!m_mic)
        return;
    const bool show = (text().isEmpty() || isDictating()) && SttUtils::instance().available();
    m_micShown = show;
    m_mic->setVisible(show);
}

void TextFieldWithSpeech::_handleStartStt()
{
    if (isDictating()) {
        _handleStopStt();
        return;
    }
    if (m_starting)
        return;
    spawn(startStt(), QStringLiteral("TextFieldWithSpeech.start"));
}

QCoro::Task<void> TextFieldWithSpeech::startStt()
{
    QPointer<TextFieldWithSpeech> self(this);
    m_starting = true;
    SttUtils& stt = SttUtils::instance();
    bool permitted = co_await stt.hasPermission();
    if (self && !permitted)
        permitted = co_await stt.requestPermission();
    if (!self)
        co_return;
    if (!permitted) {
        m_starting = false;
        WConfirmDialogOptions options;
        options.title = wTr(Msg::widgetsTextFieldWithSpeechPermissionRequired);
        options.description = wTr(Msg::widgetsTextFieldWithSpeechPermissionRequiredDescription);
        options.confirmText = wTr(Msg::commonContinue);
        options.cancelText = wTr(Msg::commonNotNow);
        options.defaultType = WDefaultActionType::ok;
        options.isDestructiveAction = false;
        const bool confirmed = co_await WPageUtils::showCenterConfirmDialog(this, options);
        if (confirmed)
            co_await WSettingsUtils::instance().openAppSettings();
        co_return;
    }
    std::optional<WStream<Json>> events;
    try {
        events = co_await stt.start();
    } catch (...) {
        // Dictation does not start; the failure is the service's to tell.
    }
    if (!self)
        co_return;
    m_starting = false;
    if (!events)
        co_return;
    m_stopping = false;
    m_timer = WUiClock::instance().singleShot(m_speechParams.sttTimeoutMs, this, [this] { _handleStopStt(); });
    showIndicator();
    m_subscription = events->listen([this](const Json& event) { onSttEvent(event); });
    qApp->installEventFilter(this);
    updateTrailing();
}

void TextFieldWithSpeech::onSttEvent(const Json& event)
{
    const std::string type = event.value("type", std::string());
    const QString data = QString::fromStdString(
        event.contains("data") && event["data"].is_string() ? event["data"].get<std::string>() : std::string());
    if (type == "data") {
        writeText(data);
        if (text().split(QLatin1Char(' ')).size() > m_speechParams.wordLimit)
            _handleStopStt();
    } else if (type == "done" || type == "error") {
        WUiClock::instance().singleShot(kSttNextTickMs, this, [this] { _handleStopStt(); });
        if (type == "done") {
            if (m_speechParams.onSpeechDone)
                m_speechParams.onSpeechDone(data);
            updateTrailing();
        }
    } else if (type == "start") {
        spawn(WHapticUtils::instance().heavyImpact(), QStringLiteral("TextFieldWithSpeech.haptic"));
    }
}

void TextFieldWithSpeech::_handleStopStt()
{
    if (!isDictating() || m_stopping)
        return;
    m_stopping = true;
    m_timer.cancel();
    spawn(WHapticUtils::instance().heavyImpact(), QStringLiteral("TextFieldWithSpeech.haptic"));
    spawn(SttUtils::instance().stop(), QStringLiteral("TextFieldWithSpeech.stop"));
    removeIndicator();
    qApp->removeEventFilter(this);
    WUiClock::instance().singleShot(kSttStopDelayMs, this, [this] {
        if (m_subscription)
            m_subscription->cancel();
        m_subscription.reset();
        m_stopping = false;
        updateTrailing();
    });
}

int TextFieldWithSpeech::indicatorTop(int viewTop, int viewBottom, int windowHeight, int pillHeight)
{
    const int below = viewBottom + pillHeight * 3 / 2;
    if (below > windowHeight * 0.4)
        return std::max(viewTop - pillHeight + 4, 2);
    return std::max(viewBottom - 2, 2);
}

void TextFieldWithSpeech::showIndicator()
{
    removeIndicator();
    QWidget* host = window();
    if (!host)
        return;
    m_indicator = new SttListeningIndicator(host);
    const QPoint topLeft = mapTo(host, QPoint(0, 0));
    const int pill = m_indicator->sizeHint().height();
    const int top = indicatorTop(topLeft.y(), topLeft.y() + height(), host->height(), pill);
    m_indicator->move(topLeft.x(), top);
    m_indicator->show();
    m_indicator->raise();
}

void TextFieldWithSpeech::removeIndicator()
{
    if (m_indicator) {
        m_indicator->hide();
        m_indicator->deleteLater();
    }
    m_indicator.clear();
}

bool TextFieldWithSpeech::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && isDictating() && !m_stopping) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool inField
            = widget && fieldWidget() && (widget == fieldWidget() || fieldWidget()->isAncestorOf(widget));
        const bool inView = widget && (widget == this || isAncestorOf(widget));
        // A tap into the field, or anywhere outside the view, stops dictation; the view's own
        // buttons decide for themselves.
        if (inField || (widget && !inView))
            _handleStopStt();
    }
    return QFrame::eventFilter(watched, event);
}

void TextFieldWithSpeech::paintEvent(QPaintEvent* event)
{
    if (m_ownLayout || !m_speechParams.backgroundColor)
        return QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wPaintColor(*m_speechParams.backgroundColor));
    painter.drawRoundedRect(QRectF(rect()), 8_r, 8_r);
}
