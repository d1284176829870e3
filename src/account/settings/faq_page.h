#pragma once

#include "kit/models/w_stat.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

class PageLayout;
class QScrollArea;
class TExpansionTile;
class WStatBuilder;

// The questions and answers of the product, from the server in the interface language: groups
// of questions whose answers open under them. A failure shows the error view with a retry.
class FaqPage : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static constexpr double kSideMargin = 16;
    static constexpr double kTopMargin = 8;
    static constexpr double kBottomMargin = 64;
    static constexpr double kGroupGap = 20;
    static constexpr double kTitleInset = 8;
    static constexpr double kTitleGap = 6;
    static constexpr double kCardRadius = 12;
    static constexpr double kCardPadding = 16;
    static constexpr double kItemPadding = 13;
    static constexpr double kAnswerOpacity = 0.6;

    struct Item {
        QString title;
        QString description;
        bool operator==(const Item&) const = default;
    };
    struct Section {
        QString title;
        QList<Item> items;
        bool operator==(const Section&) const = default;
    };
    // The groups of an answer of FaqApis::getList; a text of another kind throws (a missing or
    // null one is empty).
    static QList<Section> sectionsFrom(const Json& groups);

    explicit FaqPage(QWidget* parent = nullptr);

    WStat stat() const { return m_stat; }
    const QList<Section>& sections() const { return m_sections; }
    PageLayout* frame() const { return m_frame; }
    // The load-state view as last built.
    WStatBuilder* content() const { return m_content; }
    // Once loaded: the scrolling column, each group's view and every question's tile, top down.
    QScrollArea* scrollArea() const { return m_scroll; }
    const QList<QWidget*>& groupViews() const { return m_groupViews; }
    const QList<TExpansionTile*>& tiles() const { return m_tiles; }

    // Asks the server for the groups; the page shows what it answers (or the error view).
    void init();

private:
    static QCoro::Task<void> load(QPointer<FaqPage> self, quint64 generation);
    void rebuild();
    QWidget* buildGroups();
    QWidget* buildGroup(const Section& section);
    TExpansionTile* buildItem(const Item& item);

    WStat m_stat = WStat::loading;
    QList<Section> m_sections;
    // Only the newest request's answer counts.
    quint64 m_generation = 0;
    PageLayout* m_frame = nullptr;
    QWidget* m_holder = nullptr;
    WStatBuilder* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<QWidget*> m_groupViews;
    QList<TExpansionTile*> m_tiles;
};
