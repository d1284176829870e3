#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The home library's New button: "home.new_note" with a plus, or, with pinned features, their
// icons next to an add icon. A tap reports a feature id ("add" for the feature sheet). Rebuilt
// whenever the settings, the user or the configuration change.
class FloatingBtn : public QWidget {
    Q_OBJECT
public:
    explicit FloatingBtn(std::function<void(const QString& id)> onTap, QWidget* parent = nullptr);

    // The pinned ids the button shows (at most two, "recorder" only with a linked recorder
    // account), followed by "add"; empty for the plain New button.
    static QStringList shownIds(const QStringList& pinned, bool linkedRecorder);
    // Whether the signed-in user has a linked companion-recorder account.
    static bool linkedRecorder();

    QStringList ids() const { return m_ids; }
    bool isStatic() const { return m_ids.isEmpty(); }
    // The tap area of an item ("add" for the plain button).
    QWidget* item(const QString& id) const;
    void rebuild();

private:
    QWidget* buildStatic();
    QWidget* buildPinned();

    std::function<void(const QString&)> m_onTap;
    QStringList m_ids;
    QWidget* m_content = nullptr;
};

// The action bar of selection mode: cancel, merge, move and delete, each reporting its id.
class FloatingActionBtn : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString id;
        QString icon; // a symbol
        QLatin1StringView label; // a message key
        double iconSize; // design units
        double raise; // design units the icon sits higher
    };
    static QList<Action> actions();

    explicit FloatingActionBtn(std::function<void(const QString& id)> onAction, QWidget* parent = nullptr);
    QWidget* entry(const QString& id) const;
};
