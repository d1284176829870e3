#pragma once

#include "kit/ui/w_ui_clock.h"

#include <QObject>
#include <QString>

// The sidebar's search as the user types: a change applies once the typing pauses, a submitted
// text at once. What applies is reported with `applied`; the page moves to it.
class HomeSearch : public QObject {
    Q_OBJECT
public:
    explicit HomeSearch(QObject* parent);

    // The field now holds `text`: it applies after the pause, unless more typing comes first.
    void change(const QString& text);
    // `text` applies now, in place of a change still waiting.
    void submit(const QString& text);
    // Drops a change still waiting.
    void cancel();

signals:
    void applied(const QString& text);

private:
    WUiTimer m_debounce;
};
