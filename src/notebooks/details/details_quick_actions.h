#pragma once

#include "data/models/template_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class DetailsSourceWork;
struct ActionItem;
struct DetailsState;
struct WOptionItem;

// The notebook page's quick-action sheet: its rows (the user's templates, then the built-in
// actions), whether it shows, and what its rows and their sub-actions do: a note from an action
// or a template, the template picker, editing and deleting a template with the sheet shown again
// afterwards. It reads the page's state and changes none of it; `changed` asks the page to redraw.
class DetailsQuickActions : public QObject {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QString& link)>;

    // `context`: the page's widget, read at each use (the page may set it later).
    DetailsQuickActions(const DetailsState& state, const QPointer<QWidget>& context, DetailsSourceWork& work,
        QObject* parent);

    // Where the link handler of the content view is read when a note is made.
    void setContentLinkHandler(std::function<LinkHandler()> source) { m_contentLinkHandler = std::move(source); }

    bool sheetShowing() const { return m_sheetShowing; }
    // The sheet open over the page, when it shows.
    QWidget* actionSheet() const;
    // The sheet's rows for the current templates, role and first source.
    QList<WOptionItem> quickActionRows() const;
    // The action of a row id ("t_" + template id, else "b_" + action id); none without a match.
    std::optional<ActionItem> actionOfRow(const QString& rowId) const;

    // Shows the sheet once the chat gate lets it; completes when it has closed.
    QCoro::Task<void> handleAI();
    QCoro::Task<void> handleQuickChatAction(ActionItem action, bool isAction = false);
    QCoro::Task<void> handleEditQuickAction(QString subActionId, ActionItem action);

signals:
    void changed();

private:
    // What the template picker hands back: the template and "create", "pin" or "template".
    struct TemplateChoice {
        TemplateModel template_;
        QString choice;
    };

    QCoro::Task<void> showDraggableActionSheet();
    QCoro::Task<void> handleQuizOrFlash(ActionItem action, bool isAction, std::optional<TemplateModel> template_ = std::nullopt);
    QCoro::Task<void> reopenSheetLater();
    void closeSheet();
    // The template picker; none when dismissed.
    QCoro::Task<std::optional<TemplateChoice>> pickTemplate();
    // The template page for one of the user's templates: the edited template, none when closed
    // unchanged.
    QCoro::Task<std::optional<TemplateModel>> editTemplate(TemplateModel template_);

    const DetailsState& m_state;
    const QPointer<QWidget>& m_context;
    DetailsSourceWork& m_work;
    std::function<LinkHandler()> m_contentLinkHandler;
    bool m_sheetShowing = false;
};
