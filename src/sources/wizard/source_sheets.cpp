/*
 * Builds a text entry sheet with a live character count and hands the trimmed text to the caller's
 * callback. Each edit recounts the text, and submitting measures it the same way, so the number
 * shown is the one checked against the limit. A refused entry gives a toast and leaves the sheet
 * as it is. After an accepted one the sheet does not close itself: that is up to the callback.
 */
#include "sources/wizard/source_sheets.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

int sourceSheetPx(double value)
{
    return int(value);
}

// Stacks the rows in a padded column. The row at index stretchRow takes the spare height; with a
// negative index an empty stretch at the bottom takes it instead. The rows become children of the
// returned widget.
QWidget* sourceSheetColumn(const QList<QWidget*>& rows, int stretchRow)
{
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(sourceSheetPx(20_w), 0, sourceSheetPx(20_w), 0);
    column->setSpacing(sourceSheetPx(8_h));
    for (int i = 0; i < rows.size(); ++i)
        column->addWidget(rows.at(i), i == stretchRow ? 1 : 0);
    if (stretchRow < 0)
        column->addStretch(1);
    return host;
}

} // namespace

SourceTextSheet::SourceTextSheet(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("text"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(wTr(Msg::sheetFeatureCopyTextDesc));
    m_editor->setFont(myTextTheme().mainbodyMedium.toFont());
    m_editor->setStyleSheet(TextEntrySheet::fieldStyle("QPlainTextEdit"));
    m_editor->setPlainText(m_params.text);
    m_editor->moveCursor(QTextCursor::End);
    WTextStyle counterStyle = myTextTheme().mainbodySmall;
    counterStyle.color = myColorTheme().neutral1.withOpacity(0.5);
    m_counter = new WText(QString(), { .style = counterStyle, .textAlign = WTextAlign::end });
    m_counter->setObjectName(QStringLiteral("counter"));

    auto* sheet = new ActionSheet({
        .title = m_params.title.value_or(wTr(Msg::sheetFeatureCopyText)),
        .child = sourceSheetColumn({ m_editor, m_counter }, 0),
        .onTap = [this] { submit(); },
        .btnText = wTr(Msg::commonSubmit),
    });
    m_button = sheet->button();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    // Connected only after the text is set and the counter exists, since refreshCounter writes to
    // the counter. The direct call below then shows the count of the initial text.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &SourceTextSheet::refreshCounter);
    refreshCounter();
}

void SourceTextSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the route has settled its own focus, or the field loses it again.
    if (m_params.autofocus) {
        QPointer<QPlainTextEdit> editor(m_editor);
        // The timer is dropped if the sheet is destroyed first, and the guarded pointer covers the
        // editor going away on its own.
        QTimer::singleShot(0, this, [editor] {
            if (editor)
                editor->setFocus(Qt::OtherFocusReason);
        });
    }
}

void SourceTextSheet::refreshCounter()
{
    // Outer blanks are not counted: " ab " with a limit of 100 shows "2 / 100". Lengths are in
    // UTF-16 units, so an emoji can count as two or more.
    const qsizetype length = m_editor->toPlainText().trimmed().size();
    m_counter->setText(QStringLiteral("%1 / %2").arg(length).arg(m_params.maxLength));
}

void SourceTextSheet::submit()
{
    const QString text = m_editor->toPlainText().trimmed();
    if (text.isEmpty()) {
        WLoadingUtils::showToast(wTr(Msg::commonTextIsRequired));
        return;
    }
    // A limit of zero or less means no limit. Text exactly as long as the limit is accepted.
    if (m_params.maxLength > 0 && text.size() > m_params.maxLength) {
        WLoadingUtils::showToast(wTr(Msg::dialogTextTextIsTooLong));
        return;
    }
    if (m_params.onSubmit)
        m_params.onSubmit(text);
}
