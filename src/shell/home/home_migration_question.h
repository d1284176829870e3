#pragma once

#include <qcorotask.h>

class QWidget;

// Asks a guest over the home page `page` to bind an account; settles "migration" unless the
// server question failed.
QCoro::Task<void> askHomeMigration(QWidget* page);
