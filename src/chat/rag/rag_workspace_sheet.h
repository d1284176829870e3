#pragma once

#include "data/models/rag_chat_record_model.h"
#include "kit/models/w_stat.h"
#include "kit/w_logger.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class WRefreshController;
class WStatBuilder;
class WText;

// One workspace of the sheet: its name (or "untitled"), its date, and a check mark when it is
// the current one.
class RagWorkspaceCard : public QWidget {
    Q_OBJECT
public:
    RagWorkspaceCard(RagWorkspaceModel workspace, bool current, std::function<void()> onTap, QWidget* parent = nullptr);
    const RagWorkspaceModel& workspace() const { return m_workspace; }
    void setWorkspace(const RagWorkspaceModel& workspace);
    QString nameText() const;
    QString dateText() const;
    bool checked() const { return m_check != nullptr; }
    void tap();

private:
    RagWorkspaceModel m_workspace;
    WText* m_name = nullptr;
    WText* m_date = nullptr;
    QWidget* m_check = nullptr;
    std::function<void()> m_onTap;
};

// The earlier threads of the assistant, newest first, 20 a page: a tap chooses one; edit renames
// it and delete removes it with its records. Its result is the workspace tapped, or none.
class RagWorkspaceSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kNameLimit = 50;
    static constexpr double kHeightFraction = 0.55;

    explicit RagWorkspaceSheet(std::optional<RagWorkspaceModel> current, QWidget* parent = nullptr);
    ~RagWorkspaceSheet() override;

    // Opens the sheet over `context`; the workspace tapped, or none when dismissed.
    static QCoro::Task<std::optional<RagWorkspaceModel>> show(
        QWidget* context, std::optional<RagWorkspaceModel> current);

    // The card's title: the trimmed name, else "home.untitled_source".
    static QString displayName(const RagWorkspaceModel& workspace);
    // The date under it: of the creation, else of the update, else of now.
    static QString dateText(const RagWorkspaceModel& workspace);
    // What the delete question and the rename sheet show: the name as stored, else the creation's
    // date text, else "".
    static QString storedName(const RagWorkspaceModel& workspace);

    WStat stat() const { return m_stat; }
    const QList<RagWorkspaceModel>& workspaces() const { return m_workspaces; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    WRefreshController* refreshController() const { return m_refresh; }
    QWidget* content() const;
    QList<RagWorkspaceCard*> cards() const;
    // The chosen workspace once tapped.
    const std::optional<RagWorkspaceModel>& result() const { return m_result; }

    QCoro::Task<void> load(int page);
    void onRefresh();
    void loadMore();
    void onTapItem(const RagWorkspaceModel& workspace);
    QCoro::Task<void> handleAction(QString id, RagWorkspaceModel workspace);
    QCoro::Task<void> onDeleteItem(RagWorkspaceModel workspace);
    QCoro::Task<void> onEditItem(RagWorkspaceModel workspace);

private:
    void rebuild();
    QWidget* buildList(QWidget* parent);
    QWidget* buildRow(const RagWorkspaceModel& workspace);
    void appendRows(qsizetype from);
    bool isCurrent(const RagWorkspaceModel& workspace) const;

    std::optional<RagWorkspaceModel> m_current;
    std::optional<RagWorkspaceModel> m_result;
    WLogger m_logger { QStringLiteral("RagWorkspaceSheet") };
    QList<RagWorkspaceModel> m_workspaces;
    int m_page = 0;
    WStat m_stat = WStat::loading;
    bool m_hasMore = true;
    WRefreshController* m_refresh = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<WStatBuilder> m_statView;
    QPointer<QWidget> m_rowsHost;
    QVBoxLayout* m_rowsLayout = nullptr;
};
