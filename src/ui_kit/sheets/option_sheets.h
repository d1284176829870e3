#pragma once

#include "kit/models/w_option_item.h"
#include "ui_kit/sheets/common_sheets.h"

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui_kit/controls/t_inputs.h"

// A single-choice list in a sheet with a confirm button. A tap ticks an option; the button
// closes the sheet with the ticked id (the given one, matched or not, until a tap).
class OptionsSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool shrink = false;
        QString title;
        QString selectedId;
        QList<WOptionItem> options;
    };
    explicit OptionsSheet(Params params, QWidget* parent = nullptr);

    // Where the list starts: (i - 3) x 44h for the selected option's index i, and 0 when that is
    // negative or nothing matches, so the ticked row sits about three rows below the top.
    static double initialOffset(const QList<WOptionItem>& options, const QString& selectedId);

    const QString& selected() const { return m_selected; }
    // The list's scroll position it keeps (first the initial offset).
    double scrollOffset() const { return m_offset; }
    TOptionList* list() const { return m_list; }
    ActionSheet* sheet() const { return m_sheet; }
    // Ticks `id` as a tap on its row does.
    void select(const QString& id);
    // Tall enough for every option, at most 9/16 of the window (the list scrolls beyond).
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();
    void applyOffset();

    Params m_params;
    QString m_selected;
    double m_offset = 0;
    QWidget* m_listHost = nullptr;
    QPointer<TOptionList> m_list;
    ActionSheet* m_sheet = nullptr;
};

// The kit's wheel: the items' names on a wheel that turns by the mouse wheel, a drag or the
// arrow keys, the selected one in a band across the middle. Each change of the selected item
// calls `onChanged` with it.
class WPicker : public QWidget {
    Q_OBJECT
public:
    WPicker(std::optional<QString> selectedId, QList<WOptionItem> items,
        std::function<void(const WOptionItem&)> onChanged, QWidget* parent = nullptr);

    // The first item whose id is `selectedId`; 0 when none is.
    static int initialIndex(const QList<WOptionItem>& items, const std::optional<QString>& selectedId);
    static constexpr double kItemExtent = 32;

    int currentIndex() const { return m_index; }
    const QList<WOptionItem>& items() const { return m_items; }
    // Turns the wheel to `index` (clamped) as a user would.
    void turnTo(int index);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<WOptionItem> m_items;
    std::function<void(const WOptionItem&)> m_onChanged;
    int m_index = 0;
    double m_dragShift = 0; // pixels the wheel is turned past the current item while dragged
    std::optional<double> m_dragY;
    double m_wheelRest = 0;
};

// A titled sheet holding a wheel picker.
class PickerSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        std::optional<QString> selectedId {};
        std::function<void(const WOptionItem&)> onChanged {};
        std::optional<double> height {}; // the wheel's, default 120h
        std::optional<QMarginsF> padding {}; // default 10h at the bottom
        QList<WOptionItem> rows;
    };
    explicit PickerSheet(Params params, QWidget* parent = nullptr);
    WPicker* picker() const { return m_picker; }

private:
    WPicker* m_picker = nullptr;
};
