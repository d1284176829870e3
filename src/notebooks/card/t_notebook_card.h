#pragma once

#include "notebooks/card/notebook_card_values.h"
#include "shell/services/notebook_services.h"

#include <QWidget>

class WContextMenu;

// The card of one notebook in the home library: time and pin control, the title with the search
// term highlighted and a short body from the notebook's sources; the notebook's context menu
// outside selection mode and a check circle inside it. Everything comes from its parameters.
class TNotebookCard : public QWidget {
    Q_OBJECT
public:
    TNotebookCard(NotebookServices::NotebookCardParams params, QWidget* parent = nullptr);

    const NotebookCardValues& values() const { return m_values; }
    // Null where the card has none.
    WContextMenu* contextMenu() const { return m_menu; }
    QWidget* pinControl() const { return m_pin; }
    QWidget* checkCircle() const { return m_check; }
    QWidget* panel() const { return m_panel; }

    static NotebookCardValues::Inputs inputsOf(const NotebookServices::NotebookCardParams& params);

protected:
    // Return, Enter or Space opens the notebook, as a click on the card does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildTopRow();
    QWidget* buildBody();
    QWidget* buildPictureStrip(const QList<NotebookCardPicture>& pictures, bool assets);
    QWidget* buildVideo();
    void act(const QString& id);

    NotebookServices::NotebookCardParams m_params;
    NotebookCardValues m_values;
    WContextMenu* m_menu = nullptr;
    QWidget* m_pin = nullptr;
    QWidget* m_check = nullptr;
    QWidget* m_panel = nullptr;
};
