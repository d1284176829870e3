#pragma once

#include <QString>
#include <QWidget>

#include <qcorotask.h>

// The consent to having the user's material processed by AI services, asked before the first
// new source or recording. Whether it is due is the remote switch "show_data_safety_dialog",
// whose default asks only recent accounts that have not accepted yet.
class DataSafetyHelper {
public:
    // The message: left-aligned at 11.5 points, 8 units below the title.
    static constexpr double kMessageFontSize = 11.5;
    static constexpr double kMessageGap = 8;

    // True when the caller may go on: nothing was due, or the user accepted (which is stored
    // for the user and logged to the server). False when declined or dismissed.
    static QCoro::Task<bool> showDataSafetyDialog(QWidget* context);

    // The preference holding "1" once the current user accepted, the one the remote switch's
    // default reads (ConfigProviderExtension::dataSafetyAcceptanceKey).
    static QString acceptanceKey();

    // The alert's message view.
    static QWidget* buildMessage(QWidget* context, const QString& message);
};
