#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class ActionButton;
class WText;

// The row of action buttons at the bottom of a note's page: edit (optional), regenerate, copy,
// translate (optional) and export, spread from one end to the other.
class ActionGroup : public QWidget {
    Q_OBJECT
public:
    struct Params {
        bool showEdit = false;
        bool showTranslate = false;
        std::function<void(const QString& id)> onAction {};
    };
    explicit ActionGroup(Params params, QWidget* parent = nullptr);

    // The ids of the buttons shown, in order.
    static QStringList buttonIds(bool showEdit, bool showTranslate);
    QStringList ids() const { return m_ids; }
    ActionButton* button(const QString& id) const;

private:
    ActionButton* buildButton(const QString& id, const QString& icon, double offset = 0);

    Params m_params;
    QStringList m_ids;
    QList<ActionButton*> m_buttons;
};

// A chat bar that only looks like an input: the hint and, while dictation is available, a
// microphone. A tap anywhere but on the microphone calls `onTap`.
class DummyChat : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> onTap {};
        std::function<void()> onTapMic {};
        QString hint;
    };
    explicit DummyChat(Params params, QWidget* parent = nullptr);

    QWidget* micButton() const { return m_mic; }
    WText* hintText() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Params m_params;
    WText* m_hint = nullptr;
    QWidget* m_mic = nullptr;
};
