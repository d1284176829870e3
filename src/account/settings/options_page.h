#pragma once

#include "kit/models/w_option_item.h"
#include "ui_kit/controls/t_inputs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class PageLayout;
class QScrollArea;

// A single-choice page of the settings: one row per option, a tick on the chosen one. A choice
// applies at once (the callback runs on every click, the chosen row again included) and the page
// stays open until the user closes it.
class OptionsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kSideMargin = 16;
    // Share of the window height that decides whether the list starts scrolled.
    static constexpr double kVisibleShare = 0.8;

    struct Params {
        QString title;
        QList<WOptionItem> options;
        QString selectedId;
        std::function<void(const QString&)> onChanged {};
        // Keeps the list clear of the window's bottom edge.
        bool safeArea = false;
    };
    explicit OptionsPage(Params params, QWidget* parent = nullptr);

    // Where the list starts in a window `windowHeight` pixels high: when fewer rows fit into 80 %
    // of it than there are options, the selected option is the fourth visible row; else the top.
    static double initialOffset(const QList<WOptionItem>& options, const QString& selectedId, double windowHeight);

    const QList<WOptionItem>& options() const { return m_params.options; }
    const QString& selected() const { return m_selected; }
    PageLayout* frame() const { return m_frame; }
    TOptionList* list() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The offset the page starts at.
    double startOffset() const { return m_offset; }
    // Ticks `id` and reports it, as a click on its row does.
    void select(const QString& id);

private:
    void rebuildList();

    Params m_params;
    QString m_selected;
    double m_offset = 0;
    bool m_offsetApplied = false;
    PageLayout* m_frame = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listHost = nullptr;
    QPointer<TOptionList> m_list;
};
