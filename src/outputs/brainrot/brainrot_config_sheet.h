#pragma once

#include "kit/theme/w_color.h"
#include "kit/models/w_option_item.h"
#include "kit/theme/w_theme_parts.h"
#include "shell/services/output_services.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class ActionSheet;
class QScrollArea;
class TAudioOption;
class TSwitch;
class WScrollController;

// How a short video is made: its background video, the narrator's voice and whether it carries
// the watermark. It closes with the choices on "common.continue" and with nothing when
// dismissed; it sends nothing itself.
class BrainrotConfigSheet : public QWidget {
    Q_OBJECT
public:
    // The look of a background card, chosen or not, in the theme in force.
    struct CardLook {
        WColor background;
        WColor border;
        double borderWidth = 2;
        double radius = 16;
        WShadowList shadows;
        bool operator==(const CardLook&) const = default;
    };

    explicit BrainrotConfigSheet(QWidget* parent = nullptr);

    static QCoro::Task<std::optional<OutputServices::Options>> show(QWidget* context);
    static nlohmann::ordered_json initialData();
    static CardLook resolveCardLook(bool selected);

    const nlohmann::ordered_json& data() const { return m_data; }
    QString text(const char* key) const;
    ActionSheet* actionSheet() const { return m_sheet; }
    // The background cards in catalogue order, and the ids of the highlighted ones.
    class Card;
    const QList<Card*>& cards() const { return m_cards; }
    QStringList highlightedCards() const;
    const QList<TAudioOption*>& voiceTiles() const { return m_voices; }
    TSwitch* watermarkSwitch() const { return m_switch; }
    WScrollController* scrollController() const { return m_scroll; }

    void setValue(const char* key, nlohmann::ordered_json value);
    // "common.continue": closes with the map.
    void handleSubmit();

private:
    void rebuild();
    QWidget* buildBackgrounds();
    QWidget* buildVoices();
    QWidget* buildWatermark();

    nlohmann::ordered_json m_data;
    WScrollController* m_scroll = nullptr;
    ActionSheet* m_sheet = nullptr;
    QList<Card*> m_cards;
    QStringList m_cardIds;
    QList<TAudioOption*> m_voices;
    QWidget* m_switchHost = nullptr;
    TSwitch* m_switch = nullptr;
};

// A background option: its picture and name in a rounded, shadowed box whose border marks the
// chosen one.
class BrainrotConfigSheet::Card : public QWidget {
public:
    Card(const WOptionItem& option, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    const CardLook& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    CardLook m_look;
};
