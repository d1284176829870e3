#pragma once

#include "kit/net/w_cancel_token.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class PageLayout;
class TReorderableWrap;
class TSwitch;

// The settings page of the hashtag vocabulary and the automatic-tagging switch. It keeps no copy:
// it shows the server settings record held by `SettingsProvider` (the defaults until the record
// exists) and rebuilds whenever that changes. A change creates the record on the server when it
// has no id yet, else updates it in place and sends it without waiting.
class HashtagsPage : public QWidget {
    Q_OBJECT
public:
    // "#Project", "#Task", "#Todo", "#Idea", "#Study".
    static const QStringList& defaultTags();

    // What a change sets; an unset part stays as it is.
    struct Change {
        std::optional<bool> tagEnabled {};
        std::optional<QStringList> tags {};
    };

    explicit HashtagsPage(QWidget* parent = nullptr);

    // The record's tags when it has an id, else the defaults.
    static QStringList currentTags();
    // Whether the record says automatic tagging is on.
    static bool tagEnabled();

    QCoro::Task<void> handleToggle();
    QCoro::Task<void> handleCreate();
    QCoro::Task<void> handleDelete(int index);
    QCoro::Task<void> save(Change change);

    PageLayout* pageLayout() const { return m_layout; }
    TSwitch* tagSwitch() const;
    TReorderableWrap* chips() const;
    // The running update's token, none when no update runs.
    const WCancelTokenPtr& saveToken() const { return m_saveToken; }

private:
    void rebuild();
    QWidget* buildContent();

    PageLayout* m_layout = nullptr;
    QWidget* m_holder = nullptr;
    QPointer<TSwitch> m_switch;
    QPointer<TReorderableWrap> m_chips;
    WCancelTokenPtr m_saveToken;
};
