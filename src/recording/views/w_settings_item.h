#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>

// One settings row as the settings views draw it.
struct WSettingsItemData {
    QString id;
    QString title;
    std::optional<WTextStyle> textStyle {};
    std::optional<WColor> color {};
    // Toggle rows: a second line under the title; other rows: the value on the right.
    std::optional<QString> description {};
    std::optional<WTextStyle> descriptionStyle {};
    double height = 44;
    double borderRadius = 16;
    std::optional<bool> value {};
    bool isToggle = false;
    // Picker rows: the chevron after the value.
    bool showTrailingIcon = true;
};

class TSwitch;
class WText;

// One settings row: title (and a toggle's description) on the left, a switch or the value and a
// chevron on the right. Pickers react to a tap anywhere, toggles only through their switch.
class WSettingsItem : public QWidget {
    Q_OBJECT
public:
    WSettingsItem(WSettingsItemData data, std::function<void()> onTap, QWidget* parent = nullptr);
    const WSettingsItemData& data() const { return m_data; }
    TSwitch* toggle() const { return m_switch; }
    // The value text of a picker row; nullptr on toggle rows.
    WText* valueText() const { return m_value; }
    WText* descriptionText() const { return m_description; }
    // The chevron after a picker's value; nullptr on toggle rows and rows without it.
    QWidget* chevron() const { return m_chevron; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WSettingsItemData m_data;
    std::function<void()> m_onTap;
    TSwitch* m_switch = nullptr;
    WText* m_value = nullptr;
    WText* m_description = nullptr;
    QWidget* m_chevron = nullptr;
};

// Rows joined in one block rounded by 16 units, with dividers between them.
class WSettingsSection : public QWidget {
    Q_OBJECT
public:
    WSettingsSection(QList<WSettingsItemData> items, std::function<void(const QString& id)> onTap,
        std::optional<WColor> dividerColor = std::nullopt, QWidget* parent = nullptr);
    QList<WSettingsItem*> rows() const { return m_rows; }
    int dividerCount() const { return std::max(0, int(m_rows.size()) - 1); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<WSettingsItem*> m_rows;
    WColor m_dividerColor;
    WColor m_background;
};
