/*
 * Builds and paints the box of formatting choices for one toolbar button. The constructor picks a
 * column of text rows or a line of icons by type, and wraps each in a tap box that hands its id to
 * the callback. The id is also the tap box's object name, which is how item and ids find the
 * entries again without a separate list. The popup only reports taps; closing and placing it is
 * left to its owner.
 */
#include "export/editor/w_md_editor_popup.h"

#include "export/editor/md_editor_tap_box.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_text.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

int mdpPx(double value)
{
    return int(std::lround(value));
}

} // namespace

WMdEditorPopup::Look WMdEditorPopup::resolveLook(WMdEditorType type)
{
    const WColorTheme& colors = myColorTheme();
    // The first colour is for the light theme, the second for the dark one.
    return { .background = theming(WColor(0xFFE8E8E8), WColor(0xFF1C1C1E)),
        .border = colors.text.withOpacity(0.1),
        .iconColor = type == WMdEditorType::list ? colors.icon : colors.text };
}

WMdEditorPopup::WMdEditorPopup(WMdEditorType type, std::function<void(const QString& id)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_type(type)
    , m_look(resolveLook(type))
{
    setObjectName(QStringLiteral("mdEditorPopup"));
    const WColorTheme& colors = myColorTheme();
    const WTextTheme& texts = myTextTheme();
    // The inner lambda copies both the callback and the id, since it is called long after the
    // constructor has returned.
    const auto tapOf = [onTap](const QString& id) {
        return [onTap, id] {
            if (onTap)
                onTap(id);
        };
    };
    // The 1-unit border lies outside the box; the box's inner spacing is 6.
    const int inset = 1 + mdpPx(6_w);
    if (type == WMdEditorType::title) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(inset, inset, inset, inset);
        column->setSpacing(mdpPx(6_h));
        // The order here is the order on screen and also the order in which ids() answers. The ids
        // must match those the owner maps to commands.
        const struct {
            const char* id;
            const char* label;
            WTextStyle style;
        } rows[] = {
            { "h2", "Heading", texts.mainbodyLarge.copyWith({ .fontSize = 17_sp, .fontWeight = 600 }) },
            { "h4", "Subheading", texts.mainbodyLarge.copyWith({ .fontSize = 15_sp }) },
            { "paragraph", "Body", texts.mainbodyMedium },
        };
        for (const auto& row : rows) {
            auto* label = new WText(QLatin1String(row.label),
                { .style = row.style.copyWith({ .color = colors.text }), .maxLines = 1, .softWrap = false });
            auto* box = new MdEditorTapBox(label, QMargins(mdpPx(6_w), mdpPx(4_h), mdpPx(6_w), mdpPx(4_h)), 0,
                tapOf(QLatin1String(row.id)));
            box->setObjectName(QLatin1String(row.id));
            box->setFixedSize(mdpPx(102_w), mdpPx(36_h));
            column->addWidget(box);
        }
    } else {
        // Types other than title all come here, and anything but bold gets the list icons.
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(inset, inset, inset, inset);
        line->setSpacing(mdpPx(8_w));
        const bool bold = type == WMdEditorType::bold;
        const std::pair<const char*, const char*> icons[] = {
            { bold ? "bold" : "bulleted", bold ? "svgs/common/bold.svg" : "svgs/common/list.svg" },
            { bold ? "italic" : "numbered", bold ? "svgs/common/italic.svg" : "svgs/common/numbered_list.svg" },
            { bold ? "underline" : "quote", bold ? "svgs/common/underline.svg" : "svgs/common/quote.svg" },
        };
        for (const auto& [id, path] : icons) {
            auto* icon = new WSvgPicture(
                { .path = wAssetPath(QLatin1String(path)), .width = 24_w, .height = 24_w, .color = m_look.iconColor });
            auto* box = new MdEditorTapBox(icon, QMargins(), 0, tapOf(QLatin1String(id)));
            box->setObjectName(QLatin1String(id));
            box->setFixedSize(mdpPx(24_w), mdpPx(28_h));
            line->addWidget(box);
        }
    }
    // The size follows from the fixed boxes, gaps and insets. At a scale of 1 the inset is 7, so
    // the title popup is 102 + 14 = 116 wide and 3 * 36 + 2 * 6 + 14 = 134 high; the icon popups
    // are 102 by 42.
    adjustSize();
}

QWidget* WMdEditorPopup::item(const QString& id) const
{
    // Only direct children are searched, so widgets inside a tap box are never taken for an entry.
    for (QWidget* child : findChildren<MdEditorTapBox*>(Qt::FindDirectChildrenOnly))
        if (child->objectName() == id)
            return child;
    return nullptr;
}

QStringList WMdEditorPopup::ids() const
{
    QStringList out;
    // Children are listed in the order they were created, which is the order of the rows or icons.
    for (QWidget* child : findChildren<MdEditorTapBox*>(Qt::FindDirectChildrenOnly))
        out.append(child->objectName());
    return out;
}

void WMdEditorPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 6_r;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.border.toQColor());
    // The border is a filled shape below the background, not a stroke. Its radius is one larger
    // than the inner one, which keeps the edge equally wide around the corners.
    painter.drawRoundedRect(QRectF(rect()), radius + 1, radius + 1);
    painter.setBrush(m_look.background.toQColor());
    // The background is opaque and covers all but the outer unit of the translucent shape below,
    // so the border colour shows only at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
}

// An unaccepted press would be passed on to the parent view. The parent's application filter would
// then see a press outside the popup and close it.
void WMdEditorPopup::mousePressEvent(QMouseEvent* event)
{
    // A tap on the box between its items stays with the popup.
    event->accept();
}
