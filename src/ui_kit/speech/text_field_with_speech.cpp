/*
 * Draws a text field that can be filled by voice, together with its microphone button, its
 * listening pill and an optional row of options. A tap runs the start coroutine, which gets
 * permission, opens the event stream from SttUtils and subscribes to it; the events then write the
 * field's text until something stops the run. The subscription is the shared state: while it
 * exists the field counts as dictating, and two flags cover the gaps before it is made and while
 * it winds down. Each change of text, run or availability ends in one refresh that decides whether
 * the microphone shows and with which glyph. A field that lays itself out must hand over its inner
 * editor with attachField before text can be read or written.
 */
#include "ui_kit/speech/text_field_with_speech.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_keyboard_focus.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/speech/stt_utils.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_tap_handler.h"
#include "ui_kit/widgets/w_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// How long the subscription outlives a stop, so that words the recogniser still delivers reach the
// field.
constexpr qint64 kSttStopDelayMs = 200;
// The delay between the recogniser's last event and the stop it causes, so the stop runs outside
// the delivery of that event.
constexpr qint64 kSttNextTickMs = 16;

// Rounds to the nearest whole pixel, halves away from zero: 16.5 gives 17, where a plain cast
// would give 16.
int sttPx(double value)
{
    return int(std::lround(value));
}

// Only what a hidden child draws, as a picture to paint with an opacity.
QPixmap sttPicture(QWidget* child, qreal ratio)
{
    // The picture is made in device pixels: a 17 px child at ratio 2 gets 34 px. Setting the ratio
    // on it lets the child still paint in its own 17 px coordinates.
    QPixmap picture(child->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // With DrawChildren alone the widget's background is left out, so the picture stays
    // transparent around the glyph.
    child->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

// --- The microphone button.

SttMicButton::SttMicButton(double box, double icon, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_box(box)
{
    setFixedSize(sttPx(box), sttPx(box));
    const int side = sttPx(icon);
    m_mic = new WIcon(QStringLiteral("mic.fill"), icon, myColorTheme().icon, this);
    m_stop = new WIcon(QStringLiteral("stop.circle.fill"), icon, WColor(kListeningColor), this);
    for (WIcon* glyph : { m_mic, m_stop }) {
        // Drawn from pictures, so the glyphs themselves stay off screen.
        glyph->resize(side, side);
        glyph->hide();
    }
    m_switch = new WUiAnimation(kSwitchMs, this);
    // The painted blend is read from the animation at paint time, so each tick only has to ask for
    // a repaint.
    connect(m_switch, &WUiAnimation::ticked, this, qOverload<>(&QWidget::update));
    setCursor(Qt::PointingHandCursor);
    WTapTracker::attachButton(this, std::move(onTap), QStringLiteral("SttMicButton"));
}

void SttMicButton::setListening(bool listening)
{
    // The field calls this on every refresh, often with the same value; returning here keeps such
    // calls from starting the switch again.
    if (listening == m_listening)
        return;
    m_listening = listening;
    if (listening)
        m_switch->forward();
    else
        m_switch->reverse();
}

double SttMicButton::progress() const
{
    return m_switch->value();
}

bool SttMicButton::isAnimating() const
{
    return m_switch->isAnimating();
}

QSize SttMicButton::sizeHint() const
{
    return QSize(sttPx(m_box), sttPx(m_box));
}

// Blends the two glyph pictures by the animation's value: at 0.25 the microphone is drawn at
// opacity 0.75 and the stop mark at 0.25. At 0 or 1 only one of them is drawn.
void SttMicButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = progress();
    const qreal ratio = devicePixelRatioF();
    // Both pictures are made together, so testing the microphone's is enough. Moving to a screen
    // with another pixel ratio makes them anew.
    if (m_micPicture.isNull() || m_micPicture.devicePixelRatio() != ratio) {
        m_micPicture = sttPicture(m_mic, ratio);
        m_stopPicture = sttPicture(m_stop, ratio);
    }
    // Both glyphs have the same size, so one position serves both. A 17 px glyph in a 24 px box
    // starts at 3.5; the half pixel is why smooth pixmap drawing is switched on.
    const QPointF at((width() - m_mic->width()) / 2.0, (height() - m_mic->height()) / 2.0);
    if (t < 1) {
        painter.setOpacity(1 - t);
        painter.drawPixmap(at, m_micPicture);
    }
    if (t > 0) {
        painter.setOpacity(t);
        painter.drawPixmap(at, m_stopPicture);
    }
}

// --- The listening pill.

SttListeningIndicator::SttListeningIndicator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sttIndicator"));
    // Clicks pass through the pill to whatever lies under it, so it neither blocks the window nor
    // counts as a place that was tapped.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size must be set before the icon is placed, because the icon is centred on height().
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
    // A radius of half the height makes both ends full half circles.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const double icon = screen.w(18);
    const double left = screen.w(10);
    // The icon is a child widget placed by the constructor, so its offset of 10 and size of 18
    // must match the values used here. At a scale of 1 the divider lands at 10 + 18 + 6 = 34 and
    // the text starts at 40, in a pill 66 wide.
    const double dividerX = left + icon + screen.w(6);
    // The divider never gets thinner than 0.4 px, however small the scale.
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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sttPx(screen.w(m_speechParams.paddingH)), sttPx(screen.h(m_speechParams.paddingV)),
        sttPx(screen.w(m_speechParams.paddingH)), sttPx(screen.h(m_speechParams.paddingV)));
    column->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(sttPx(screen.w(m_speechParams.gap)));
    // The text row takes all spare height, which keeps the options row, added later without
    // stretch, at the bottom.
    column->addLayout(m_row, 1);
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
        // The native macOS focus ring is off because attachField puts the focus mark around the
        // whole box.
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
        // An opaque viewport would cover the rounded background that paintEvent draws on the
        // frame.
        plain->viewport()->setAutoFillBackground(false);
        plain->setPlaceholderText(m_speechParams.hintText.value_or(QString()));
        m_row->addWidget(plain, 1);
        attachField(plain);
    }
    // fieldWidget() is null until attachField has run, so this has to come after both branches.
    fieldWidget()->setEnabled(m_speechParams.enabled);
    // The focus mark gets the same radius of 8 as the background in paintEvent, so the two
    // outlines agree.
    if (m_speechParams.backgroundColor)
        WKeyboardFocus::setRadius(this, 8_r);
    // Focus given to the frame goes on to the inner editor.
    if (m_speechParams.autofocus)
        setFocusProxy(fieldWidget());
    followAvailability();
    updateTrailing();
    if (QWidget* options = buildOptionsRow())
        column->addWidget(options);
}

// Builds no layout and no editor. m_row stays null unless the subclass sets it, and updateTrailing
// returns early, so the subclass shows its own trailing control. Until it calls attachField,
// text() is empty and writes do nothing.
TextFieldWithSpeech::TextFieldWithSpeech(Params params, QWidget* parent, OwnLayout)
    : QFrame(parent)
    , m_speechParams(std::move(params))
    , m_ownLayout(true)
{
    followAvailability();
}

void TextFieldWithSpeech::followAvailability()
{
    // A recogniser found again after the start brings the microphone back.
    connect(&SttUtils::instance(), &SttUtils::availableChanged, this, [this] { updateTrailing(); });
}

TextFieldWithSpeech::~TextFieldWithSpeech()
{
    // Disposing cancels the subscription and the timer; the pill goes with its window.
    m_timer.cancel();
    if (m_subscription)
        m_subscription->cancel();
    qApp->removeEventFilter(this);
    // The pill is a child of the window, not of this field, so it has to be removed here. The
    // guarded pointer is already null if the window deleted it first.
    if (m_indicator)
        m_indicator->deleteLater();
}

void TextFieldWithSpeech::attachField(QLineEdit* field)
{
    m_line = field;
    // The keyboard's focus mark goes around the whole box, not the bare text inside it.
    WKeyboardFocus::setFrame(field, this);
    field->installEventFilter(this);
    // User edits only: dictation's own writes are not typing.
    connect(field, &QLineEdit::textEdited, this, [this] { userEdited(); });
    // Unlike textEdited, this also fires for text set by code, so the microphone follows dictated
    // and assigned text too.
    connect(field, &QLineEdit::textChanged, this, [this] { updateTrailing(); });
}

void TextFieldWithSpeech::attachField(QPlainTextEdit* field)
{
    m_plain = field;
    WKeyboardFocus::setFrame(field, this);
    field->installEventFilter(this);
    // In a multi-line editor mouse presses arrive at the viewport, not at the editor itself.
    field->viewport()->installEventFilter(this);
    // QPlainTextEdit has no signal for user edits alone, so m_writing tells them apart: it is set
    // while writeText changes the text, and the signal arrives within that call.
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

// The one way code puts text into the field, for setText and dictation alike. It replaces the
// whole text and does not reach onChanged.
void TextFieldWithSpeech::writeText(const QString& text)
{
    m_writing = true;
    if (m_line) {
        m_line->setText(text);
    } else if (m_plain) {
        m_plain->setPlainText(text);
        // Setting the text puts the caret at the start; dictation goes on after its last word.
        m_plain->moveCursor(QTextCursor::End);
    }
    m_writing = false;
    updateTrailing();
}

QWidget* TextFieldWithSpeech::fieldWidget() const
{
    if (m_line)
        return m_line;
    return m_plain;
}

// Null while the microphone is hidden, and also when a trailing builder or options take its place.
QWidget* TextFieldWithSpeech::micButton() const
{
    return m_micShown ? m_mic : nullptr;
}

// Safe to call as often as needed: the trailing view is kept once made, and later calls only
// refresh the microphone's visibility and glyph. With options or a trailing builder there is no
// microphone of its own, so the work ends after the view is placed.
void TextFieldWithSpeech::updateTrailing()
{
    if (m_ownLayout || !m_row)
        return;
    const WScreenUtil& screen = WScreenUtil::instance();
    if (!m_trailing) {
        if (!m_speechParams.options.isEmpty()) {
            // The trailing view moves to the options row's end.
            m_trailing = new QWidget(this);
            m_trailing->setFixedWidth(sttPx(screen.w(14)));
        } else if (m_speechParams.trailingBuilder) {
            m_trailing = m_speechParams.trailingBuilder(this, [this] { _handleStartStt(); });
        } else {
            m_mic = new SttMicButton(screen.w(24), screen.w(17), [this] { _handleStartStt(); });
            m_mic->setObjectName(QStringLiteral("sttMic"));
            m_trailing = m_mic;
        }
        if (m_trailing)
            m_row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    if (!m_mic)
        return;
    SttUtils& stt = SttUtils::instance();
    // Typed text hides the microphone, but dictated text must not, since the button is then the
    // way to stop. After a stop it stays for the 200 ms the subscription lasts, then hides if
    // words were left in the field.
    const bool wanted = text().isEmpty() || isDictating();
    // A model installed since dictation went off brings the microphone back (availableChanged).
    if (wanted && !stt.available())
        stt.recheck();
    // The recheck answers later, through availableChanged, which calls this method again; until
    // then the microphone stays hidden.
    const bool show = wanted && stt.available();
    m_micShown = show;
    m_mic->setVisible(show);
    // The stop mark while a run listens; stopping turns back to the microphone at once.
    m_mic->setListening(isDictating() && !m_stopping);
}

// --- The options row.

SttOptionsRowLook TextFieldWithSpeech::resolveOptionsLook()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const WColorTheme& c = myColorTheme();
    const WColor text = c.text;
    SttOptionsRowLook look;
    look.labelStyle = myTextTheme().mainbodySmall.copyWith(
        { .fontSize = screen.sp(13), .height = 1.5, .color = wWithOpacity(text, 0.8) });
    look.chevronSize = screen.w(12);
    look.chevronColor = wWithOpacity(text, 0.6);
    look.extensionIconSize = screen.w(16);
    look.extensionColor = wWithOpacity(text, 0.6);
    look.extensionIcon = kExtensionIcon;
    return look;
}

std::optional<WOptionItem> TextFieldWithSpeech::selectedOption(
    const QList<WOptionItem>& options, const std::optional<QString>& selectedId)
{
    // The callers must handle the empty result; they show an empty label or mark no menu item.
    if (options.isEmpty())
        return std::nullopt;
    if (selectedId) {
        for (const WOptionItem& option : options) {
            if (option.id == *selectedId)
                return option;
        }
    }
    // Reached without an id or with one no option has: for options a and b, the id c gives a.
    return options.first();
}

QString TextFieldWithSpeech::optionText() const
{
    return m_optionLabel ? m_optionLabel->text() : QString();
}

double TextFieldWithSpeech::chevronTurns() const
{
    return m_chevron ? m_chevron->turns() : 0;
}

void TextFieldWithSpeech::setSelectedOptionId(const std::optional<QString>& id)
{
    // Stored even before the row exists, so a row built later starts with it. An unknown id is
    // kept as given, although the label then shows the first option.
    m_speechParams.selectedOptionId = id;
    if (!m_optionLabel)
        return;
    const std::optional<WOptionItem> shown = selectedOption(m_speechParams.options, id);
    m_optionLabel->setText(shown ? shown->name : QString());
}

void TextFieldWithSpeech::chooseOption(const QString& id)
{
    if (m_chevron)
        m_chevron->setRotated(false);
    // The row shows the choice first, so a caller that settles on another one in its handler wins.
    setSelectedOptionId(id);
    if (m_speechParams.onOptionSelected)
        m_speechParams.onOptionSelected(id);
}

QWidget* TextFieldWithSpeech::buildOptionsRow()
{
    // A second call returns the row already built, so a subclass can ask for it again without
    // making a second menu.
    if (m_optionsRow || m_speechParams.options.isEmpty())
        return m_optionsRow;
    const WScreenUtil& screen = WScreenUtil::instance();
    const SttOptionsRowLook look = resolveOptionsLook();
    m_optionsRow = new QWidget(this);
    m_optionsRow->setObjectName(QStringLiteral("sttOptionsRow"));
    auto* row = new QHBoxLayout(m_optionsRow);
    row->setContentsMargins(sttPx(screen.w(10)), 0, sttPx(screen.w(4)), sttPx(screen.h(4)));
    row->setSpacing(sttPx(screen.w(8)));

    auto* chip = new QWidget;
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(sttPx(screen.w(8)), sttPx(screen.h(4)), sttPx(screen.w(8)), sttPx(screen.h(4)));
    chipRow->setSpacing(sttPx(screen.w(4)));
    const std::optional<WOptionItem> shown = selectedOption(m_speechParams.options, m_speechParams.selectedOptionId);
    m_optionLabel = new WText(shown ? shown->name : QString(), { .style = look.labelStyle, .maxLines = 1 });
    m_optionLabel->setObjectName(QStringLiteral("sttOptionLabel"));
    chipRow->addWidget(m_optionLabel);
    m_chevron
        = new RotatableWidget(new WIcon(QStringLiteral("chevron.down"), look.chevronSize, look.chevronColor), false);
    m_chevron->setFixedSize(sttPx(look.chevronSize), sttPx(look.chevronSize));
    chipRow->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // The menu's callbacks hold a guarded pointer and do nothing once the field is gone.
    QPointer<TextFieldWithSpeech> self(this);
    m_optionMenu = new TPopupMenu({ .getItems
        =
            [self](QWidget*) {
                QList<WPopupMenuItem> items;
                if (!self)
                    return items;
                // The list is made each time the menu asks for it, so the mark follows the latest
                // choice. It falls on the option the row shows, including the first one when the
                // stored id matches none.
                const std::optional<WOptionItem> current
                    = selectedOption(self->m_speechParams.options, self->m_speechParams.selectedOptionId);
                for (const WOptionItem& option : self->m_speechParams.options)
                    items.append(WPopupMenuItem::make(option.id, option.name, {}, current && option.id == current->id));
                return items;
            },
        .onChanged =
            [self](const QString& id) {
                if (self)
                    self->chooseOption(id);
            },
        .onClose =
            [self] {
                // Covers a menu closed without a choice; chooseOption turns the chevron back
                // itself when there is one.
                if (self && self->m_chevron)
                    self->m_chevron->setRotated(false);
            },
        .onOpen =
            [self] {
                // Only a menu that did open turns the chevron; one with nowhere to open reports
                // the opening and nothing after.
                if (self && self->m_chevron && self->m_optionMenu && self->m_optionMenu->isOpen())
                    self->m_chevron->setRotated(true);
            },
        .child = chip });
    m_optionMenu->setObjectName(QStringLiteral("sttOptionMenu"));
    row->addWidget(m_optionMenu);

    if (m_speechParams.onTapExtension) {
        auto* content = new QWidget;
        auto* contentRow = new QHBoxLayout(content);
        contentRow->setContentsMargins(0, 0, 0, 0);
        contentRow->setSpacing(sttPx(screen.w(2)));
        contentRow->addWidget(new WSvgPicture({ .path = wAssetPath(look.extensionIcon),
            .width = look.extensionIconSize,
            .height = look.extensionIconSize,
            .color = look.extensionColor }));
        contentRow->addWidget(new WIcon(QStringLiteral("chevron.down"), look.chevronSize, look.chevronColor));
        // The handler is copied, so the tap closure does not depend on this field.
        auto onTap = m_speechParams.onTapExtension;
        m_extension = new WContainer({ .child = content,
            .onTap = [onTap] { onTap(); },
            .height = screen.w(32),
            .padding = QMarginsF(screen.w(6), 0, screen.w(6), 0),
            .center = true });
        m_extension->setObjectName(QStringLiteral("sttExtension"));
        m_extension->setCursor(Qt::PointingHandCursor);
        row->addWidget(m_extension);
    }
    // The stretch takes the free width and pushes the trailing view to the far end.
    row->addStretch(1);
    // With options the builder is called here instead of in updateTrailing, where only a gap is
    // put beside the text, so trailing() returns that gap and not the builder's view.
    if (m_speechParams.trailingBuilder) {
        if (QWidget* trailing = m_speechParams.trailingBuilder(this, [this] { _handleStartStt(); }))
            row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return m_optionsRow;
}

// A toggle. During the 200 ms of stopping the field still counts as dictating, so a tap then
// reaches _handleStopStt, which returns at once: a new run cannot begin before the old
// subscription is gone.
void TextFieldWithSpeech::_handleStartStt()
{
    if (isDictating()) {
        _handleStopStt();
        return;
    }
    // No subscription exists while startStt waits for permission or the service, so this flag is
    // what keeps a second tap from starting a second run.
    if (m_starting)
        return;
    spawn(startStt(), QStringLiteral("TextFieldWithSpeech.start"));
}

// Runs in order: permission, service, then the set-up of the run. The field can be destroyed
// during a wait, so the guarded pointer is tested before members are used again.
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
        // Cleared before the dialog, because this attempt ends here and a later tap has to be able
        // to start a new one.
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
    // Stays empty when starting fails, which ends the run below after the toast and after
    // m_starting is cleared.
    std::optional<WStream<Json>> events;
    try {
        events = co_await stt.start();
    } catch (...) {
        // Dictation does not start; the user hears why.
        WLoadingUtils::showToast(WException::from(std::current_exception(), wTr(Msg::utilsSttSttIsNotAvailable)).message);
    }
    if (!self)
        co_return;
    m_starting = false;
    if (!events)
        co_return;
    m_stopping = false;
    // The time limit counts from the moment the service has started, not from the tap, so waiting
    // for permission does not use it up.
    m_timer = WUiClock::instance().singleShot(m_speechParams.sttTimeoutMs, this, [this] { _handleStopStt(); });
    showIndicator();
    // From here on isDictating() is true. The refresh at the end relies on that to show the stop
    // mark.
    m_subscription = events->listen([this](const Json& event) { onSttEvent(event); });
    // Installed on the application, since a press outside this view would not reach a filter on
    // the field alone.
    qApp->installEventFilter(this);
    // The field takes the keyboard: Return sends what is being dictated, typing takes over.
    if (QWidget* field = fieldWidget())
        field->setFocus(Qt::OtherFocusReason);
    updateTrailing();
}

// Handles one event of the run. Events keep arriving while the run is stopping, and their text is
// still written. An event without a type, or with one not named here, changes nothing.
void TextFieldWithSpeech::onSttEvent(const Json& event)
{
    const std::string type = event.value("type", std::string());
    // Missing data, or data that is not a string, counts as empty text.
    const QString data = QString::fromStdString(
        event.contains("data") && event["data"].is_string() ? event["data"].get<std::string>() : std::string());
    if (type == "data") {
        // Each data event replaces the whole text, so it must carry everything recognised so far,
        // not just the new words.
        writeText(data);
        // Words are the parts between single spaces: with a limit of 2, "one two" goes on and "one
        // two three" stops. Two spaces in a row count an extra, empty part. The text past the
        // limit is kept.
        if (text().split(QLatin1Char(' ')).size() > m_speechParams.wordLimit)
            _handleStopStt();
    } else if (type == "done" || type == "error") {
        // Does nothing if the run is already stopping by then. For "done", onSpeechDone is called
        // first, while the field still counts as dictating.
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

// Every way of ending a run meets here. It works in two steps: the pill, the timer and the
// application filter go at once, the subscription 200 ms later.
void TextFieldWithSpeech::_handleStopStt()
{
    if (!isDictating() || m_stopping)
        return;
    // Set before anything else, so that further stops, such as a second press or the word limit,
    // return at the guard above.
    m_stopping = true;
    // Otherwise the old time limit could fire during a later run and cut it short.
    m_timer.cancel();
    spawn(WHapticUtils::instance().heavyImpact(), QStringLiteral("TextFieldWithSpeech.haptic"));
    spawn(SttUtils::instance().stop(), QStringLiteral("TextFieldWithSpeech.stop"));
    removeIndicator();
    qApp->removeEventFilter(this);
    updateTrailing();
    WUiClock::instance().singleShot(kSttStopDelayMs, this, [this] {
        if (m_subscription)
            m_subscription->cancel();
        // This ends the run for isDictating(). The refresh after it hides the microphone if the
        // field has text.
        m_subscription.reset();
        m_stopping = false;
        updateTrailing();
    });
}

int TextFieldWithSpeech::indicatorTop(int viewTop, int viewBottom, int windowHeight, int pillHeight)
{
    // With a window 800 high and a pill of 26, the limit is 320. A view from 100 to 150 gives 150
    // + 39 = 189, so the pill goes to 148, over the bottom edge. A view from 250 to 300 gives 339,
    // so it goes above, to 250 - 26 + 4 = 228.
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
    // The window is the parent, so the pill can reach beyond the field without being clipped by
    // it.
    m_indicator = new SttListeningIndicator(host);
    // The position is taken once, when the run starts; the pill is not moved if the field moves
    // afterwards.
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
        // deleteLater waits for the event loop, so hiding makes the pill vanish at once, and
        // clearing the pointer makes indicator() null straight away.
        m_indicator->hide();
        m_indicator->deleteLater();
    }
    m_indicator.clear();
}

bool TextFieldWithSpeech::eventFilter(QObject* watched, QEvent* event)
{
    // A press in the field passes both the application's filter and the field's own; the first one
    // sets m_stopping, so the second is ignored.
    if (event->type() == QEvent::MouseButtonPress && isDictating() && !m_stopping) {
        // The application filter also sees the press on its way to the native window object, which
        // is not a QWidget. The cast gives null there and the press is left for the widget that
        // gets it next.
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool inField
            = widget && fieldWidget() && (widget == fieldWidget() || fieldWidget()->isAncestorOf(widget));
        const bool inView = widget && (widget == this || isAncestorOf(widget));
        // A tap into the field, or anywhere outside the view, stops dictation; the view's own
        // buttons decide for themselves.
        if (inField || (widget && !inView))
            _handleStopStt();
    }
    // The press is not swallowed: it still places the caret or works the control that was tapped.
    return QFrame::eventFilter(watched, event);
}

void TextFieldWithSpeech::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Availability may have changed while the field was hidden, so it is looked at again, with a
    // recheck if dictation is off.
    updateTrailing();
}

void TextFieldWithSpeech::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Back in the window after installing the speech model elsewhere: look for it again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        updateTrailing();
}

void TextFieldWithSpeech::paintEvent(QPaintEvent* event)
{
    // A subclass with its own layout draws its own background, and without a colour there is
    // nothing to fill.
    if (m_ownLayout || !m_speechParams.backgroundColor)
        return QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wPaintColor(*m_speechParams.backgroundColor));
    painter.drawRoundedRect(QRectF(rect()), 8_r, 8_r);
}
