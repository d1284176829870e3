/*
 * Decodes option rows from JSON maps through one static field table, and makes renamed copies of
 * rows. The table has no entry for the side buttons, so a decoded row starts with none.
 */
#include "kit/models/w_option_item.h"

#include "kit/models/w_record_codec.h"

namespace {

const WRecordCodec<WOptionItem>& optionItemCodec()
{
    static const WRecordCodec<WOptionItem> optionItemCodec({
        wFieldOr("id", &WOptionItem::id),
        wFieldOr("name", &WOptionItem::name),
        wField("description", &WOptionItem::description),
        wField("icon", &WOptionItem::icon),
        wFieldOr("isActive", &WOptionItem::isActive),
        wCustom<WOptionItem>("iconColor",
            [](const WJson::Json* entry, WOptionItem& item) {
                // The low 32 bits are read as alpha, red, green, blue: 4278190335 is 0xFF0000FF,
                // opaque blue, and -1 wraps to 0xFFFFFFFF, opaque white. fromRgba keeps the alpha,
                // which QColor's QRgb constructor would ignore.
                item.iconColor
                    = entry ? std::optional(QColor::fromRgba(QRgb(quint32(WJson::toInt(*entry))))) : std::nullopt;
            },
            {}),
        wFieldOr("hasSubAction", &WOptionItem::hasSubAction),
    });
    return optionItemCodec;
}

} // namespace

OSTREL_RECORD_FROM_JSON(WOptionItem, optionItemCodec)

WOptionItem WOptionItem::copyWith(const QString& newName) const
{
    WOptionItem copy = *this;
    copy.name = newName;
    return copy;
}
