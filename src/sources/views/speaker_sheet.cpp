#include "sources/views/speaker_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_i18n.h"
#include "sources/views/source_views.h"
#include "ui_kit/sheets/common_sheets.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A speaker tag that fills the field when tapped: a pill painted by itself, since a style sheet's
// border-radius leaves the corners square wherever the label draws its own background.
class SpeakerSheetTag : public QLabel {
public:
    static constexpr int kRadius = 14;

    SpeakerSheetTag(const QString& name, QLineEdit* field, QWidget* parent)
        : QLabel(name, parent)
        , m_field(field)
        , m_fill(myColorTheme().neutral8.toQColor())
    {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setContentsMargins(12, 6, 12, 6);
        setFont(myTextTheme().mainbodyMediumMedium().toFont());
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, myColorTheme().text.toQColor());
        setPalette(colours);
    }

    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const double radius = std::min<double>(kRadius, height() / 2.0);
            QPainterPath pill;
            pill.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(pill, m_fill);
        }
        QLabel::paintEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_field->setText(text());
    }

private:
    QLineEdit* m_field;
    QColor m_fill;
};

} // namespace

SpeakerSheet::SpeakerSheet(
    QString name, QStringList speakers, std::function<void(const QString&)> onSubmit, QWidget* parent)
    : QWidget(parent)
    , m_onSubmit(std::move(onSubmit))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(qRound(20_w), qRound(8_h), qRound(20_w), qRound(8_h));
    column->setSpacing(qRound(16_h));
    m_field = SourceTextField(name, wTr(Msg::sheetSpeakerEnterTheSpeakerName), body);
    m_field->setObjectName(QStringLiteral("speakerField"));
    column->addWidget(m_field);
    auto* flow = new SourceFlow(8, 8, body);
    for (const QString& speaker : speakers) {
        auto* tag = new SpeakerSheetTag(speaker, m_field, flow);
        flow->add(tag);
        m_tags.append(tag);
    }
    column->addWidget(flow);
    column->addStretch(1);
    m_sheet = new ActionSheet({ .title = wTr(Msg::sheetSpeakerSpeakers),
        .child = body,
        .onTap = [this] { submit(); },
        .btnText = wTr(Msg::commonSave) });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submit(); });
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
