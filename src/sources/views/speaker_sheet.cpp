#include "sources/views/speaker_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "sources/views/source_views.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/tiles/t_chips.h"
#include "ui_kit/widgets/w_text.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

SpeakerSheet::SpeakerSheet(
    QString name, QStringList speakers, std::function<void(const QString&)> onSubmit, QWidget* parent)
    : QWidget(parent)
    , m_onSubmit(std::move(onSubmit))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(qRound(20_w), qRound(8_h), qRound(20_w), qRound(8_h));
    column->setSpacing(qRound(12_h));
    WTextStyle labelStyle = myTextTheme().mainbodyMedium;
    labelStyle.color = myColorTheme().text;
    m_label = new WText(wTr(Msg::sheetSpeakerEnterTheSpeakerName), { .style = labelStyle }, body);
    column->addWidget(m_label);
    m_field = SourceTextField(capText(name, kMaxLength), wTr(Msg::sheetSpeakerSpeaker), body);
    m_field->setObjectName(QStringLiteral("speakerField"));
    m_lastText = m_field->text();
    column->addWidget(m_field);
    column->addSpacing(qRound(4_h));
    auto* flow = new SourceFlow(8, 8, body);
    const QPointer<QLineEdit> field(m_field);
    for (const QString& speaker : speakers) {
        auto* tag = new Tag({ .text = speaker, .onTap = [field, speaker] {
                                 if (field)
                                     field->setText(speaker);
                             } },
            flow);
        flow->add(tag);
        m_tags.append(tag);
    }
    column->addWidget(flow);
    column->addStretch(1);
    m_sheet = new ActionSheet({ .title = wTr(Msg::sheetSpeakerSpeakers),
        .child = body,
        .onTap = [this] { submit(); },
        .isValid = !m_field->text().isEmpty(),
        .btnText = wTr(Msg::commonSave) });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_field, &QLineEdit::textChanged, this, &SpeakerSheet::handleTextChanged);
}

QString SpeakerSheet::capText(const QString& text, int max)
{
    if (text.size() <= max)
        return text;
    int end = max;
    // A cut between the halves of a pair would leave half a character behind.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

void SpeakerSheet::handleTextChanged(const QString& text)
{
    if (m_capping)
        return;
    if (text.size() > kMaxLength) {
        // A full field refuses what comes in; a shorter one keeps what fits.
        const QString kept = m_lastText.size() >= kMaxLength ? m_lastText : capText(text, kMaxLength);
        const int cursor = m_lastText.size() >= kMaxLength ? std::min<int>(m_field->cursorPosition(), kept.size())
                                                            : int(kept.size());
        m_capping = true;
        m_field->setText(kept);
        m_field->setCursorPosition(std::min<int>(cursor, kept.size()));
        m_capping = false;
    }
    m_lastText = m_field->text();
    m_sheet->setValid(!m_lastText.isEmpty());
}

void SpeakerSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    // A route may take the focus back while it finishes opening.
    const QPointer<QLineEdit> field(m_field);
    QTimer::singleShot(0, m_field, [field] {
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

void SpeakerSheet::submit()
{
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::sheetSpeakerSpeakerIsRequired));
        return;
    }
    if (m_onSubmit)
        m_onSubmit(name);
}
