#pragma once

#include "kit/models/w_option_item.h"
#include "kit/theme/w_color.h"
#include "ui_kit/speech/text_field_with_speech.h"
#include "ui_kit/widgets/w_container.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

// The sidebar's one-line search field, with dictation: hint "common.search", `neutral4` background,
// an optional view before the text. Submitting calls `onSubmitted`, every edit `onChanged`.
class TSearch : public TextFieldWithSpeech {
    Q_OBJECT
public:
    struct Params {
        std::function<void(const QString&)> onSubmitted {};
        std::function<void(const QString&)> onChanged {};
        QWidget* prefix = nullptr;
    };
    explicit TSearch(Params params, QWidget* parent = nullptr);
    // The field itself: its text and focus are the owner's controller and focus node.
    QLineEdit* field() const;
};

// A rounded single-choice list: every row whose id is `selectedId` shows a tick.
class TOptionList : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString selectedId;
        QList<WOptionItem> items;
        std::function<void(const WOptionItem&)> onSelect {};
        bool shrinkWrap = true;
    };
    explicit TOptionList(Params params, QWidget* parent = nullptr);
    // Whether the row for `item` shows a tick.
    static bool isTicked(const WOptionItem& item, const QString& selectedId) { return item.id == selectedId; }
    // The rows as built, top down.
    QList<WContainer*> rows() const;
    // Whether a built row shows its tick.
    static bool rowShowsTick(const WContainer* row);
    static WColor background();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Params m_params;
};

// A select-like row: a label and a trailing icon in a rounded, shadowed box; a tap opens the
// choice elsewhere.
class WOptionSelect : public WContainer {
    Q_OBJECT
public:
    WOptionSelect(const QString& label, std::function<void()> onTap, const QString& iconSymbol,
        std::optional<WColor> background = std::nullopt, QWidget* parent = nullptr);
    static WColor resolveBackground(std::optional<WColor> background);
};
