#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "ui_kit/controls/w_popup_menu.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class TPopupMenu;

// The notebook page's top bar: the embedded header (back button, title, actions) in the home
// page's split view, else a plain 56-unit bar with the actions at its right. The actions are the
// share button (fewer than 2 sources) and the overflow menu, whose choices go to `onAction`.
class DpTop : public QWidget {
    Q_OBJECT
public:
    struct Params {
        NotebookModel notebook;
        std::optional<SourceModel> source {};
        QList<SourceModel> sources {};
        std::function<void(const QString& action)> onAction {};
        bool macEmbedded = false;
        QWidget* leading = nullptr;
        bool isRecording = false;
    };
    explicit DpTop(Params params, QWidget* parent = nullptr);

    // The overflow menu's items for these inputs.
    static QList<WPopupMenuItem> menuItems(const NotebookModel& notebook, const std::optional<SourceModel>& source,
        const QList<SourceModel>& sources, bool isRecording);
    static bool showsShareButton(const QList<SourceModel>& sources) { return sources.size() < 2; }
    // What the share sheet is opened with: `source`, else the first source of `openList`.
    static std::optional<SourceModel> shareSource(
        const std::optional<SourceModel>& source, const QList<SourceModel>& openList);

    void handleShare();
    void handleAction(const QString& id);
    // A choice of the menu as the menu reports it.
    void chooseMenuItem(const QString& id);

    QWidget* shareButton() const { return m_share; }
    TPopupMenu* menu() const { return m_menu; }
    QWidget* titleView() const { return m_title; }
    const Params& params() const { return m_params; }

private:
    QWidget* buildTrailing();

    Params m_params;
    QWidget* m_share = nullptr;
    TPopupMenu* m_menu = nullptr;
    QWidget* m_title = nullptr;
};
