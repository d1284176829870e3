#include "sources/details/share_sheet.h"

#include "data/catalog/app_message_keys.h"
#include "data/extensions/source_model_extension.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

ShareSheet::ShareSheet(SourceModel source, std::function<void(const ShareSheetAction&)> onAction, QWidget* parent)
    : QWidget(parent)
    , m_onAction(std::move(onAction))
    , m_items(itemsFor(source))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(qRound(20_w), qRound(20_h), qRound(20_w), qRound(28_h));
    column->setSpacing(qRound(12_h));
    WTextStyle titleStyle = myTextTheme().titleMedium;
    titleStyle.color = myColorTheme().text;
    column->addWidget(new WText(wTr(Msg::commonShare), { .style = titleStyle }, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(qRound(12_w));
    const QPointer<ShareSheet> self(this);
    for (const Item& item : std::as_const(m_items)) {
        auto* tile = new QWidget(this);
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(0, 0, 0, 0);
        tileColumn->setSpacing(qRound(6_h));
        auto* button = new WContainer({ .child = new WIcon(item.icon, 22_w, myColorTheme().text),
                                          .onTap =
                                              [self, id = item.id] {
                                                  if (self)
                                                      self->choose(id);
                                              },
                                          .size = 56_w,
                                          .radius = 14_w,
                                          .color = myColorTheme().neutral8,
                                          .center = true },
            tile);
        tileColumn->addWidget(button, 0, Qt::AlignHCenter);
        WTextStyle label = myTextTheme().mainbodySmall;
        label.color = myColorTheme().text.withOpacity(0.8);
        tileColumn->addWidget(new WText(item.title, { .style = label, .textAlign = WTextAlign::center }, tile));
        tile->setFixedWidth(qRound(88_w));
        row->addWidget(tile);
        m_tiles.append(button);
    }
    row->addStretch(1);
    column->addLayout(row);
}

QList<ShareSheet::Item> ShareSheet::itemsFor(const SourceModel& source)
{
    using namespace NoteSourceModelExtension;
    if (isImage(source))
        return { { QStringLiteral("add"), wTr(Msg::pageSourceDetailsAddImage), QStringLiteral("plus") } };
    QList<Item> items { { QStringLiteral("share"), wTr(Msg::commonShare), QStringLiteral("square.and.arrow.up") },
        { QStringLiteral("copy"), wTr(Msg::commonCopy), QStringLiteral("square.on.square") } };
    if (isAudio(source))
        items.append({ QStringLiteral("export_audio"), wTr(Msg::pageDetailsExportAudio), QStringLiteral("waveform") });
    return items;
}

void ShareSheet::choose(const QString& id)
{
    const auto onAction = m_onAction;
    WRoute::close(this);
    if (onAction)
        onAction({ id, false, true, true });
}

void ShareSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = 16_r;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
    painter.fillPath(path, myColorTheme().sheet.toQColor());
}
