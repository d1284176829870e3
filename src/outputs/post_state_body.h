#pragma once

#include "data/models/post_model.h"
#include "kit/models/w_date_time.h"

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProgressBar;
class WText;

// The body of a post viewer, by the post's `stat`: while the server makes it, the stage, a
// description, the progress and a refresh button on black; when it failed, why, on black; when
// made, the view the viewer builds for it.
class PostStateBody : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // The progress reaches its end after this long.
        double fullProgressMs = 30000;
        // The stage's message key for a progress value.
        std::function<QLatin1StringView(double)> stageKeyOf {};
        double refreshRadius = 0;
        QMarginsF refreshPadding {};
        std::function<void()> onRefresh {};
        // The view of a made post.
        std::function<QWidget*(const PostModel&)> buildReady {};
    };

    explicit PostStateBody(Params params, QWidget* parent = nullptr);

    // The bar's value for a post made at `created` (none: just made) when it is `nowMs`.
    static double progressOf(const std::optional<WDateTime>& created, qint64 nowMs, double fullProgressMs);

    // Shows the body for the post's state now.
    void setPost(const PostModel& post);

    // What the body shows now; each is none unless shown.
    WText* stageText() const { return m_stage; }
    ProgressBar* progressBar() const { return m_progress; }
    QWidget* refreshButton() const { return m_refresh; }
    WText* errorText() const { return m_error; }

private:
    QWidget* buildMaking(const PostModel& post);
    QWidget* buildFailed(const PostModel& post);

    Params m_params;
    QPointer<WText> m_stage;
    QPointer<ProgressBar> m_progress;
    QPointer<QWidget> m_refresh;
    QPointer<WText> m_error;
};
