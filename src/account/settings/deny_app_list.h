#pragma once

#include "kit/models/w_app_item_model.h"
#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QList>
#include <QString>
#include <QWidget>

// The toolbox's list of recommended apps: one card per entry with its icon, title, description
// and a small button; a click on the card or the button opens the entry's address. It takes its
// height from its rows (the page around it scrolls).
class DenyAppList : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIconSize = 56;
    static constexpr double kRadius = 16;
    static constexpr double kPadding = 14;
    static constexpr double kRowGap = 12;
    static constexpr double kBottomPadding = 32;
    static constexpr double kInnerGap = 12;
    static constexpr double kTextGap = 2;
    static constexpr double kButtonHeight = 22;
    static constexpr double kButtonSidePadding = 6;

    struct Params {
        QList<WAppItemModel> items;
        QString buttonLabel;
        WColor background;
        WColor buttonColor;
        WTextStyle titleStyle;
        WTextStyle descriptionStyle;
        WTextStyle buttonStyle;
    };
    explicit DenyAppList(Params params, QWidget* parent = nullptr);

    // The entries' cards and their buttons, top down.
    const QList<QWidget*>& rows() const { return m_rows; }
    const QList<QWidget*>& buttons() const { return m_buttons; }

private:
    QWidget* buildRow(const WAppItemModel& item);

    Params m_params;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_buttons;
};
