/*
 * Builds a form around one line edit: typing, tapping a speaker tag and the prefilled name all end
 * up in that field, and Save or Return submits its text. Each later text change goes through
 * handleTextChanged, which cuts over-long input back to kMaxLength, remembers the accepted text
 * and switches the sheet's validity. The cut works by comparing the new text with the remembered
 * one, so m_lastText has to hold the field's content from before the edit whenever a change
 * arrives.
 */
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

#include <algorithm>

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
    // Set before textChanged is connected below, so the first edit is compared with the prefilled
    // text and not with an empty string.
    m_lastText = m_field->text();
    column->addWidget(m_field);
    WTextStyle scopeStyle = myTextTheme().mainbodySmall;
    scopeStyle.color = myColorTheme().text.withOpacity(0.4);
    m_scope = new WText(wTr(Msg::sheetSpeakerRenamesThisLineOnly), { .style = scopeStyle }, body);
    m_scope->setObjectName(QStringLiteral("speakerScope"));
    column->addWidget(m_scope);
    column->addSpacing(qRound(4_h));
    auto* flow = new SourceFlow(8, 8, body);
    // The tag callbacks hold the field weakly. A tap uses setText, so a long speaker name is
    // capped by handleTextChanged like typed input.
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
    // The first validity is worked out here because the prefill happened before any signal was
    // connected. The sheet must exist before the connections below, as handleTextChanged uses it.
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

// Splits the new text into old start, incoming middle and old end, and shortens only the middle.
// With max 5, "abcd" edited to "abXYZcd" with the cursor at 5 gives suffix 2 and prefix 2, so
// there is room for 1: the result is "abXcd" with the cursor at 3.
SpeakerSheet::Capped SpeakerSheet::capInsertion(const QString& before, const QString& after, int cursor, int max)
{
    cursor = std::clamp(cursor, 0, int(after.size()));
    // Behind the cursor lies old text; in front of it old text up to where the two first differ.
    int suffix = int(after.size()) - cursor;
    if (suffix > before.size() || QStringView(after).right(suffix) != QStringView(before).right(suffix))
        suffix = 0;
    int prefix = 0;
    // Keeps prefix and suffix from claiming the same old characters: for "aa" turned into "aaa"
    // with the cursor at 1, the suffix takes both old letters and the prefix must stay 0.
    const int prefixBound = std::min<int>(cursor, int(before.size()) - suffix);
    while (prefix < prefixBound && after.at(prefix) == before.at(prefix))
        ++prefix;
    // Two different characters can share their first surrogate. Stepping back puts the whole pair
    // into the incoming part.
    if (prefix > 0 && after.at(prefix - 1).isHighSurrogate())
        --prefix;
    const int room = std::max(0, max - prefix - suffix);
    const QString kept = capText(after.mid(prefix, int(after.size()) - prefix - suffix), room);
    return { after.left(prefix) + kept + after.right(suffix), prefix + int(kept.size()) };
}

void SpeakerSheet::handleTextChanged(const QString& text)
{
    // The setText call below emits textChanged again; the flag stops that nested call.
    if (m_capping)
        return;
    if (text.size() > kMaxLength) {
        const Capped capped = capInsertion(m_lastText, text, m_field->cursorPosition(), kMaxLength);
        m_capping = true;
        m_field->setText(capped.text);
        m_field->setCursorPosition(capped.cursor);
        m_capping = false;
    }
    // Read back from the field, since `text` still holds the uncapped input after a cut.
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
    // Validity looks at the untrimmed text, so a field of blanks can be submitted and is refused
    // here, as is Return in an empty field.
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::sheetSpeakerSpeakerIsRequired));
        return;
    }
    if (m_onSubmit)
        m_onSubmit(name);
}
