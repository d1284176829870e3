/*
 * Lays out the formatting buttons and reports taps on them by type through one callback. It does
 * not open popups itself: the owner decides what a tap does and calls setOpenType to show which
 * button is active. The owner also asks for a button's widget to place the popup above it. Colours
 * are read from the theme once, in the constructor.
 */
#include "export/editor/w_md_editor_toolbar.h"

#include "export/editor/md_editor_tap_box.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_text.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

// Rounds to the nearest whole pixel, with halves going away from zero: 12.5 becomes 13.
int mdtPx(double value)
{
    return int(std::lround(value));
}

} // namespace

WMdEditorToolbar::Look WMdEditorToolbar::resolveLook()
{
    const WColorTheme& colors = myColorTheme();
    return { .border = colors.text.withOpacity(0.1), .activeFill = colors.text.withOpacity(0.1) };
}

WMdEditorToolbar::WMdEditorToolbar(std::function<void(WMdEditorType)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_look(resolveLook())
{
    setObjectName(QStringLiteral("mdEditorToolbar"));
    const WColorTheme& colors = myColorTheme();
    const QMargins padding(mdtPx(8_w), 0, mdtPx(8_w), 0);
    // This helper borrows the constructor's locals by reference, which is fine while the
    // constructor runs. The tap handler inside it lives as long as the button, so it copies the
    // callback and the type.
    const auto box = [&](QWidget* child, WMdEditorType type, const char* name) {
        auto* button = new MdEditorTapBox(child, padding, 6_r, [onTap, type] {
            if (onTap)
                onTap(type);
        });
        button->setObjectName(QLatin1String(name));
        // Only the height is fixed, so the width can follow the content and its padding.
        button->setFixedHeight(mdtPx(32_h));
        return button;
    };
    auto* heading = new WText(QStringLiteral("Heading"),
        { .style = myTextTheme().mainBodyLargeHighlight().copyWith({ .fontWeight = 600, .color = colors.text }),
            .maxLines = 1,
            .softWrap = false });
    m_title = box(heading, WMdEditorType::title, "titleButton");
    m_list = box(new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/list.svg")),
                     .width = 20_w,
                     .height = 20_w,
                     .color = colors.text }),
        WMdEditorType::list, "listButton");
    m_bold = box(new WSvgPicture({ .path = wAssetPath(QStringLiteral("svgs/common/bold.svg")),
                     .width = 20_w,
                     .height = 20_w,
                     .color = colors.text }),
        WMdEditorType::bold, "boldButton");
    auto* chevron = new WSvgPicture({ .path = wAssetPath(QStringLiteral("icons/keyboard.chevron.compact.down.svg")),
        .width = 24_w,
        .height = 24_w,
        .color = colors.text });
    // Made without the helper, because it has its own padding and a fixed width. It never gets the
    // active fill, as it opens no popup.
    auto* unfocus = new MdEditorTapBox(chevron, QMargins(mdtPx(1_w), 0, 0, 0), 0, [onTap] {
        if (onTap)
            onTap(WMdEditorType::unfocus);
    });
    unfocus->setObjectName(QStringLiteral("unfocusButton"));
    unfocus->setFixedSize(mdtPx(26_w), mdtPx(32_h));
    m_unfocus = unfocus;

    // The height is a named constant and can't carry the literal suffix used elsewhere, so it is
    // multiplied by the height scale here.
    setFixedHeight(mdtPx(kHeight * WScreenUtil::instance().scaleHeight()));
    auto* row = new QHBoxLayout(this);
    // The top margin of 1 keeps the buttons off the border line that paintEvent draws there.
    row->setContentsMargins(mdtPx(16_w), 1, mdtPx(16_w), 0);
    row->setSpacing(0);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addSpacing(mdtPx(16_w));
    row->addWidget(m_list, 0, Qt::AlignVCenter);
    row->addSpacing(mdtPx(16_w));
    row->addWidget(m_bold, 0, Qt::AlignVCenter);
    row->addSpacing(mdtPx(16_w));
    // Takes the spare width and pushes the hide-keyboard button to the right edge; the spacing
    // before it keeps a gap when there is none to spare.
    row->addStretch(1);
    row->addWidget(m_unfocus, 0, Qt::AlignVCenter);
}

// Each call sets the fill of all three buttons, either to the active colour or to none, so the
// previously active button needs no separate reset.
void WMdEditorToolbar::setOpenType(WMdEditorType type)
{
    m_open = type;
    m_title->setFill(isTitleActive() ? std::optional(m_look.activeFill) : std::nullopt);
    m_list->setFill(isListActive() ? std::optional(m_look.activeFill) : std::nullopt);
    m_bold->setFill(isBoldActive() ? std::optional(m_look.activeFill) : std::nullopt);
}

// Answers null for none, and the owner then leaves the popup where it is. There is no default
// case, so a compiler that warns about unhandled enum values can point here when a type is added.
QWidget* WMdEditorToolbar::button(WMdEditorType type) const
{
    switch (type) {
    case WMdEditorType::title:
        return m_title;
    case WMdEditorType::list:
        return m_list;
    case WMdEditorType::bold:
        return m_bold;
    case WMdEditorType::unfocus:
        return m_unfocus;
    case WMdEditorType::none:
        break;
    }
    return nullptr;
}

void WMdEditorToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One pixel along the top edge, not scaled, to match the layout's top margin.
    painter.fillRect(QRect(0, 0, width(), 1), m_look.border.toQColor());
}
