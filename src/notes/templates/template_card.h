#pragma once

#include "kit/theme/w_color.h"
#include "kit/theme/w_theme_parts.h"
#include "notes/catalog/action_item.h"

#include <QString>
#include <QWidget>

#include <functional>

class WContainer;
class WContextMenu;
class WText;

// What a template card draws, from the pin state and the theme in force.
struct TemplateCardLook {
    double height = 0; // 127 h
    double radius = 0;
    WColor background;
    WShadowList shadows;
    QString starSymbol; // "star", or "star.fill" when pinned
    WColor starColor; // the accent colour when pinned
    WColor subtitleColor;
    bool operator==(const TemplateCardLook&) const = default;

    static TemplateCardLook resolve(bool pinned);
};

// One entry of the template picker: icon, title on one line, the description (else the prompt)
// on at most two. Every card but the new-template one has a star (pin) at its top right and a
// more button (edit) at its bottom right; a user template's card also has a context menu with
// "delete".
class TemplateCard : public QWidget {
    Q_OBJECT
public:
    struct Params {
        ActionItem entry;
        // A tap: the empty action for the card, "pin" for the star, "edit" for the more button.
        std::function<void(const QString& action)> onTap {};
        // A context-menu choice ("delete").
        std::function<void(const QString& action)> onMenu {};
    };
    explicit TemplateCard(Params params, QWidget* parent = nullptr);

    const ActionItem& entry() const { return m_params.entry; }
    const TemplateCardLook& look() const { return m_look; }
    WContainer* surface() const { return m_surface; }
    // Null on the new-template card.
    WContainer* starButton() const { return m_star; }
    WContainer* moreButton() const { return m_more; }
    // Null unless the entry is a user template.
    WContextMenu* contextMenu() const { return m_menu; }
    WText* subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void tap(const QString& action) const;

    Params m_params;
    TemplateCardLook m_look;
    WContainer* m_surface = nullptr;
    WContainer* m_star = nullptr;
    WContainer* m_more = nullptr;
    WContextMenu* m_menu = nullptr;
    WText* m_subtitle = nullptr;
};
