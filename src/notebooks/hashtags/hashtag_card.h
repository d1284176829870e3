#pragma once

#include "ui_kit/widgets/w_container.h"

#include <QString>

#include <functional>

#include <qcorotask.h>

class QWidget;

// How many hashtags the vocabulary and a notebook hold through the hashtag views.
constexpr int kMaxHashtags = 10;

// The rounded, padded card with a soft shadow that holds the hashtag chips of both pages.
class HashTagCard : public WContainer {
    Q_OBJECT
public:
    explicit HashTagCard(QWidget* child, QWidget* parent = nullptr);
};

// "page.hashtags.you_can_create_up_to_x_hashtags" for the limit of 10, translated.
QString hashtagsLimitText();
// The hint under a card of chips.
QWidget* hashtagsLimitHint();
// A removable chip (close icon) or, without text, the "+" chip.
QWidget* hashtagChip(const QString& text, std::function<void()> onTap);
QWidget* hashtagAddChip(std::function<void()> onTap);

// Asks whether to delete a hashtag; true when confirmed.
QCoro::Task<bool> confirmHashtagDeletion(QWidget* context);
// Puts `content` in the holder's layout in place of what it showed. The old content may be
// handling the event that led here, so it goes once that is over.
void replaceHashtagContent(QWidget* holder, QWidget* content);
