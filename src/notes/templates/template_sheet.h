#pragma once

#include "data/models/template_model.h"
#include "notes/catalog/action_item.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class CommonSheet;
class QScrollArea;
class QVBoxLayout;
class TemplateCard;
class TemplateProvider;
class TemplatePage;

// The template picker: the built-in templates and the user's own as cards, grouped by category
// ("all") or filtered by one. It hands the chosen template and a result kind ("template", "pin"
// or "create") to `onResult`, then closes everything above the notebook page. Pins of own
// templates live in the preference "sp_tcp"; the sheet follows the template store.
class TemplateSheet : public QWidget {
    Q_OBJECT
public:
    using OnResult = std::function<void(const TemplateModel& template_, const QString& kind)>;

    explicit TemplateSheet(OnResult onResult, QWidget* parent = nullptr);

    // Shows the sheet over `context` as a modal sheet; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, OnResult onResult);

    // `handleTap`: `action` empty (the card), "pin" (the star) or "edit" (the more button).
    QCoro::Task<void> handleTap(ActionItem entry, QString action);
    // `handleAction`: "delete" from a user template's context menu.
    QCoro::Task<void> handleAction(ActionItem entry, QString action);

    const QString& category() const { return m_category; }
    void setCategory(const QString& category);
    const QSet<QString>& pinnedTemplates() const { return m_pinned; }
    // The entries shown now, in order.
    QList<ActionItem> shownEntries() const;
    // The columns of every grid now.
    int columnCount() const { return m_columns; }

    CommonSheet* frame() const { return m_frame; }
    // The chip of a category id, or nullptr.
    QWidget* chip(const QString& categoryId) const;
    // The cards built, top down, section by section.
    QList<TemplateCard*> cards() const;
    TemplateCard* card(const QString& entryId) const;
    // The section headings shown (none in a single category).
    QStringList sectionTitles() const;
    QScrollArea* content() const { return m_scroll; }

    // Fills the window's height, less the modal sheet's top gap.
    QSize sizeHint() const override;
    // The grids' heights must not size the sheet.
    bool hasHeightForWidth() const override { return false; }

private:
    void rebuild();
    void rebuildChips();
    QWidget* buildGrid(const QList<ActionItem>& entries);
    QList<TemplateModel> templates() const;
    // Hands `template_` on as `kind`, then closes up to the notebook page.
    void finish(const TemplateModel& template_, const QString& kind);
    // Opens the editor page over the sheet; `onSave` gets the page and the edited template.
    void openEditor(std::optional<TemplateModel> template_,
        std::function<void(TemplatePage* page, const TemplateModel& result)> onSave);

    OnResult m_onResult;
    QString m_category;
    QSet<QString> m_pinned;
    int m_columns = 1;
    QPointer<TemplateProvider> m_store;
    CommonSheet* m_frame = nullptr;
    QWidget* m_chips = nullptr;
    QScrollArea* m_chipsScroll = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// Closes every route above the notebook page (the route named "details"), or above the window's
// first route when no such route is open.
void closeTemplateRoutesUpToDetails(QWidget* context);
